// LeakSanitizer in the application's test binaries: what D-Bus, fontconfig and OpenSSL keep for the
// process's life is theirs, not ours; Qt 6.4's scene graph leaves tinted images' textures in its cache
// (see tests/MavoUI/lsan-qt.supp). Each binary returns this from __lsan_default_suppressions.
#pragma once

namespace mavo::app::test {

inline constexpr const char* fremdeLecks =
    "leak:libdbus-1.so\n"
    "leak:libfontconfig.so\n"
    "leak:libcrypto.so\n"
    "leak:QSGTexture::QSGTexture\n"
    "leak:QPixmap::fromImage\n"
    "leak:QImageData::create\n"
    "leak:ExternalRefCountData::getAndRef\n";

}  // namespace mavo::app::test
