// The libmpv picture: a framebuffer renderer that makes mpv's OpenGL render context on the render thread,
// draws each frame into the item's framebuffer, and frees the context (update callback first) before the
// player behind it may go or another item may draw it.
#include "MavoUI/Videoflaeche.hpp"

#include <mpv/render_gl.h>

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QQuickOpenGLUtils>
#include <QQuickWindow>
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "MavoUI/Hauptausfuehrer.hpp"

namespace mavo::ui {

namespace {

std::atomic<int> lebend{0};
std::atomic<long> alleBilder{0};

void* holeAdresse(void*, const char* name) {
  auto* kontext = QOpenGLContext::currentContext();
  return kontext ? reinterpret_cast<void*>(kontext->getProcAddress(name)) : nullptr;
}

}  // namespace

struct Videoflaeche::Zustand : std::enable_shared_from_this<Zustand> {
  // The interface's thread writes these two; a renderer reads them while that thread waits for it.
  mpv_handle* gewuenscht = nullptr;
  Videoflaeche* flaeche = nullptr;
  // The core this item's render context is made on; written by its render thread.
  mpv_handle* kontextHandle = nullptr;
  std::atomic<long> bilder{0};

  // Called by mpv from its own thread when a new frame wants drawing.
  static void neuesBild(void* zeiger) {
    auto schwach = static_cast<Zustand*>(zeiger)->weak_from_this();
    hauptausfuehrer()([schwach] {
      if (auto z = schwach.lock())
        if (z->flaeche) z->flaeche->update();
    });
  }
};

namespace {

// What every item and render thread shares: which cores have a render context, the players waiting for
// theirs to go, and the items alive (to wake the one that waits for a core another item let go of). Never
// destroyed: render threads may still free contexts while the program ends.
struct Register {
  std::mutex sperre;
  std::map<mpv_handle*, int> kontexte;
  std::vector<std::pair<mpv_handle*, std::function<void()>>> warteschlange;
  std::vector<std::weak_ptr<Videoflaeche::Zustand>> zustaende;

  static Register& global() {
    static auto* r = new Register;
    return *r;
  }
};

// On the interface's thread: every item that wants the core redraws, and so makes its context.
void weckeWartende(mpv_handle* handle) {
  hauptausfuehrer()([handle] {
    std::vector<std::shared_ptr<Videoflaeche::Zustand>> wach;
    {
      auto& r = Register::global();
      std::lock_guard lock(r.sperre);
      for (const auto& schwach : r.zustaende)
        if (auto z = schwach.lock(); z && z->gewuenscht == handle) wach.push_back(std::move(z));
    }
    for (const auto& z : wach)
      if (z->flaeche) z->flaeche->update();
  });
}

class Zeichner : public QQuickFramebufferObject::Renderer {
 public:
  explicit Zeichner(std::shared_ptr<Videoflaeche::Zustand> zustand) : zustand_(std::move(zustand)) {}
  ~Zeichner() override { gibFrei(); }

  QOpenGLFramebufferObject* createFramebufferObject(const QSize& groesse) override {
    QOpenGLFramebufferObjectFormat format;
    return new QOpenGLFramebufferObject(groesse, format);
  }

  void synchronize(QQuickFramebufferObject*) override {
    mpv_handle* soll = nullptr;
    {
      std::lock_guard lock(Register::global().sperre);
      soll = zustand_->gewuenscht;
    }
    if (soll == handle_) return;
    gibFrei();
    if (soll) erzeuge(soll);
  }

  void render() override {
    auto* fbo = framebufferObject();
    if (!kontext_) {
      auto* gl = QOpenGLContext::currentContext()->functions();
      gl->glClearColor(0, 0, 0, 1);
      gl->glClear(GL_COLOR_BUFFER_BIT);
      return;
    }
    const auto neu = mpv_render_context_update(kontext_);
    mpv_opengl_fbo ziel{static_cast<int>(fbo->handle()), fbo->width(), fbo->height(), 0};
    int kopfueber = 0;
    mpv_render_param parameter[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &ziel},
                                    {MPV_RENDER_PARAM_FLIP_Y, &kopfueber},
                                    {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context_render(kontext_, parameter);
    if (neu & MPV_RENDER_UPDATE_FRAME) {
      alleBilder.fetch_add(1);
      zustand_->bilder.fetch_add(1);
    }
    // mpv leaves its own GL state behind; the scene graph expects its own.
    QQuickOpenGLUtils::resetOpenGLState();
  }

 private:
  void erzeuge(mpv_handle* handle) {
    auto& r = Register::global();
    {
      // Still drawn in another window: this item is woken once that one let go.
      std::lock_guard lock(r.sperre);
      if (r.kontexte.count(handle)) return;
    }
    mpv_opengl_init_params init{&holeAdresse, nullptr};
    int erweitert = 0;
    mpv_render_param parameter[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &init},
        {MPV_RENDER_PARAM_ADVANCED_CONTROL, &erweitert},
        {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context* kontext = nullptr;
    if (mpv_render_context_create(&kontext, handle, parameter) < 0) return;
    kontext_ = kontext;
    handle_ = handle;
    lebend.fetch_add(1);
    {
      std::lock_guard lock(r.sperre);
      ++r.kontexte[handle];
      zustand_->kontextHandle = handle;
    }
    mpv_render_context_set_update_callback(kontext_, &Videoflaeche::Zustand::neuesBild, zustand_.get());
  }

  void gibFrei() {
    if (!kontext_) {
      handle_ = nullptr;
      return;
    }
    mpv_render_context_set_update_callback(kontext_, nullptr, nullptr);
    mpv_render_context_free(kontext_);
    kontext_ = nullptr;
    lebend.fetch_sub(1);
    std::vector<std::function<void()>> faellig;
    {
      auto& r = Register::global();
      std::lock_guard lock(r.sperre);
      zustand_->kontextHandle = nullptr;
      if (--r.kontexte[handle_] <= 0) {
        r.kontexte.erase(handle_);
        auto& schlange = r.warteschlange;
        for (auto it = schlange.begin(); it != schlange.end();) {
          if (it->first == handle_) {
            faellig.push_back(std::move(it->second));
            it = schlange.erase(it);
          } else {
            ++it;
          }
        }
      }
    }
    if (faellig.empty()) weckeWartende(handle_);
    handle_ = nullptr;
    // Players belong to the interface's thread; they go there.
    for (auto& abbau : faellig) hauptausfuehrer()(std::move(abbau));
  }

  std::shared_ptr<Videoflaeche::Zustand> zustand_;
  mpv_render_context* kontext_ = nullptr;
  mpv_handle* handle_ = nullptr;
};

}  // namespace

Videoflaeche::Videoflaeche(QQuickItem* eltern)
    : QQuickFramebufferObject(eltern), zustand_(std::make_shared<Zustand>()) {
  zustand_->flaeche = this;
  auto& r = Register::global();
  std::lock_guard lock(r.sperre);
  std::erase_if(r.zustaende, [](const auto& z) { return z.expired(); });
  r.zustaende.push_back(zustand_);
}

Videoflaeche::~Videoflaeche() {
  std::lock_guard lock(Register::global().sperre);
  zustand_->flaeche = nullptr;
  zustand_->gewuenscht = nullptr;
}

QQuickFramebufferObject::Renderer* Videoflaeche::createRenderer() const {
  return new Zeichner(zustand_);
}

void Videoflaeche::zeige(mpv_handle* handle) {
  {
    std::lock_guard lock(Register::global().sperre);
    if (zustand_->gewuenscht == handle) return;
    zustand_->gewuenscht = handle;
  }
  update();
}

mpv_handle* Videoflaeche::handle() const {
  std::lock_guard lock(Register::global().sperre);
  return zustand_->gewuenscht;
}

long Videoflaeche::bilder() const {
  return zustand_->bilder.load();
}

void Videoflaeche::entsorge(mpv_handle* handle, std::function<void()> abbau) {
  std::vector<std::shared_ptr<Zustand>> halter;
  bool wartet = false;
  {
    auto& r = Register::global();
    std::lock_guard lock(r.sperre);
    if (handle && r.kontexte.count(handle)) {
      wartet = true;
      lebend.fetch_add(1);
      r.warteschlange.emplace_back(handle, [abbau = std::move(abbau)] {
        abbau();
        lebend.fetch_sub(1);
      });
      for (const auto& schwach : r.zustaende)
        if (auto z = schwach.lock(); z && z->kontextHandle == handle) {
          if (z->gewuenscht == handle) z->gewuenscht = nullptr;
          halter.push_back(std::move(z));
        }
    }
  }
  if (!wartet) {
    // Nothing draws the core: the player goes now.
    abbau();
    return;
  }
  // The items that still draw the core let go at their next synchronisation.
  for (const auto& z : halter)
    if (z->flaeche) z->flaeche->update();
}

int Videoflaeche::lebende() {
  return lebend.load();
}

long Videoflaeche::gezeichneteBilder() {
  return alleBilder.load();
}

}  // namespace mavo::ui
