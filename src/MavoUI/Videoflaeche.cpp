// The libmpv picture: a framebuffer renderer that makes mpv's OpenGL render context on the render thread,
// draws each frame into the item's framebuffer, and frees the context (update callback first) before the
// player behind it may go.
#include "MavoUI/Videoflaeche.hpp"

#include <mpv/render_gl.h>

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QQuickOpenGLUtils>
#include <QQuickWindow>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "MavoUI/Hauptausfuehrer.hpp"

namespace mavo::ui {

namespace {

std::atomic<int> lebend{0};
std::atomic<long> bilder{0};

void* holeAdresse(void*, const char* name) {
  auto* kontext = QOpenGLContext::currentContext();
  return kontext ? reinterpret_cast<void*>(kontext->getProcAddress(name)) : nullptr;
}

}  // namespace

struct Videoflaeche::Zustand : std::enable_shared_from_this<Zustand> {
  std::mutex sperre;
  // The interface's thread writes these two; the renderer reads them while that thread waits for it.
  mpv_handle* gewuenscht = nullptr;
  Videoflaeche* flaeche = nullptr;
  // The core the render context is made on; written by the render thread.
  mpv_handle* kontextHandle = nullptr;
  std::vector<std::pair<mpv_handle*, std::function<void()>>> warteschlange;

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
      std::lock_guard lock(zustand_->sperre);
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
    if (neu & MPV_RENDER_UPDATE_FRAME) bilder.fetch_add(1);
    // mpv leaves its own GL state behind; the scene graph expects its own.
    QQuickOpenGLUtils::resetOpenGLState();
  }

 private:
  void erzeuge(mpv_handle* handle) {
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
      std::lock_guard lock(zustand_->sperre);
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
      std::lock_guard lock(zustand_->sperre);
      zustand_->kontextHandle = nullptr;
      auto& schlange = zustand_->warteschlange;
      for (auto it = schlange.begin(); it != schlange.end();) {
        if (it->first == handle_) {
          faellig.push_back(std::move(it->second));
          it = schlange.erase(it);
        } else {
          ++it;
        }
      }
    }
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
}

Videoflaeche::~Videoflaeche() {
  std::lock_guard lock(zustand_->sperre);
  zustand_->flaeche = nullptr;
  zustand_->gewuenscht = nullptr;
}

QQuickFramebufferObject::Renderer* Videoflaeche::createRenderer() const {
  return new Zeichner(zustand_);
}

void Videoflaeche::zeige(mpv_handle* handle) {
  {
    std::lock_guard lock(zustand_->sperre);
    if (zustand_->gewuenscht == handle) return;
    zustand_->gewuenscht = handle;
  }
  update();
}

mpv_handle* Videoflaeche::handle() const {
  std::lock_guard lock(zustand_->sperre);
  return zustand_->gewuenscht;
}

void Videoflaeche::entsorge(mpv_handle* handle, std::function<void()> abbau) {
  {
    std::lock_guard lock(zustand_->sperre);
    if (handle && zustand_->kontextHandle == handle) {
      lebend.fetch_add(1);
      zustand_->warteschlange.emplace_back(handle, [abbau = std::move(abbau)] {
        abbau();
        lebend.fetch_sub(1);
      });
      if (zustand_->gewuenscht == handle) zustand_->gewuenscht = nullptr;
      update();
      return;
    }
  }
  abbau();
}

int Videoflaeche::lebende() {
  return lebend.load();
}

long Videoflaeche::gezeichneteBilder() {
  return bilder.load();
}

}  // namespace mavo::ui
