// `Videoflaeche`: the picture of a libmpv player inside a Qt Quick scene, drawn through mpv's OpenGL render
// API into the item's framebuffer. The render context lives on the scene graph's render thread of the item's
// window. mpv allows one render context per core, so a core shown by another item (another window) moves
// there: the item that lets go frees its context, and the one that takes over makes its own as soon as the
// first is gone. A player handed back with `entsorge` is destroyed on the interface's thread only once no
// render context uses its core any more, so mpv's core never goes down under a live render context.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QQuickFramebufferObject>
#include <functional>
#include <memory>

struct mpv_handle;

namespace mavo::ui {

class Videoflaeche : public QQuickFramebufferObject {
  Q_OBJECT
  QML_ELEMENT

 public:
  struct Zustand;

  explicit Videoflaeche(QQuickItem* eltern = nullptr);
  ~Videoflaeche() override;

  Renderer* createRenderer() const override;

  // The core to draw from now on; nullptr draws black. Another item that shows the same core must let go
  // of it (zeige(nullptr)) before this one can draw it.
  void zeige(mpv_handle* handle);
  mpv_handle* handle() const;
  // Runs `abbau` on the interface's thread as soon as no item's render context is made on `handle` any
  // more (at once when none is). The caller stops showing the handle first.
  static void entsorge(mpv_handle* handle, std::function<void()> abbau);

  // Frames this item has drawn.
  long bilder() const;

  // Render contexts alive plus players waiting to be destroyed, over the whole process.
  static int lebende();
  // Frames drawn by every item together since the start (tests look for the first).
  static long gezeichneteBilder();

 private:
  std::shared_ptr<Zustand> zustand_;
};

}  // namespace mavo::ui
