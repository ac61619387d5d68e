#pragma once
// The window operations a page may ask for through the framework's window commands
// ("plugin:window|set_size", ...), as a desktop backend provides them for one window. Sizes and
// positions are in the toolkit's window coordinates, as the page sends them. Event loop's thread
// only.
namespace tovra::framework {

class WindowControls {
 public:
  virtual ~WindowControls() = default;
  virtual void set_size(int width, int height) = 0;
  virtual void set_min_size(int width, int height) = 0;
  virtual void set_position(int x, int y) = 0;
  // Centres the window on the work area of its monitor (the primary one before it is shown).
  virtual void center() = 0;
  virtual void minimize() = 0;
  virtual void maximize() = 0;
  virtual void unmaximize() = 0;
  virtual bool is_maximized() const = 0;
  virtual bool is_visible() const = 0;
  // Asks the window to close as the user would; the window-event handler may keep it.
  virtual void request_close() = 0;
  // Starts moving the window with the pointer, as a press on a title bar does.
  virtual void start_dragging() = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void set_focus() = 0;
};

}  // namespace tovra::framework
