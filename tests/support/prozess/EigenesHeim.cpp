// Linked into every test program: before anything else runs, the process gets a home and XDG folders of its
// own in a fresh folder under /tmp, so that no test reads or leaves anything in the user's own folders. The
// folder goes when the process ends. Children of a test (its own program run again in a namespace or a
// keyring of its own, the application under test) inherit the folders or get the ones their test gives them.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

class EigenesHeim {
 public:
  EigenesHeim() {
    if (std::getenv("MAVO_TEST_HEIM")) return;
    std::string vorlage = "/tmp/mavo-heim-XXXXXX";
    if (!::mkdtemp(vorlage.data())) return;
    ordner_ = vorlage;
    ::setenv("MAVO_TEST_HEIM", ordner_.c_str(), 1);
    ::setenv("HOME", ordner_.c_str(), 1);
    for (const auto& [variable, unterordner] :
         {std::pair{"XDG_CONFIG_HOME", ".config"}, std::pair{"XDG_CACHE_HOME", ".cache"},
          std::pair{"XDG_DATA_HOME", ".local/share"}, std::pair{"XDG_STATE_HOME", ".local/state"}}) {
      const auto pfad = ordner_ / unterordner;
      std::error_code egal;
      std::filesystem::create_directories(pfad, egal);
      ::setenv(variable, pfad.c_str(), 1);
    }
    eigener_ = ::getpid();
  }
  ~EigenesHeim() {
    // A child that left through exit() after fork must not take its parent's folder with it.
    if (ordner_.empty() || ::getpid() != eigener_) return;
    std::error_code egal;
    std::filesystem::remove_all(ordner_, egal);
  }

 private:
  std::filesystem::path ordner_;
  pid_t eigener_ = 0;
};

const EigenesHeim heim;

}  // namespace
