#pragma once

// The test's own side of the X server: finding windows by their title,
// photographing them, and a user's clicks and keys through the XTEST
// extension.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace mattoraplug::test {

// An RGB screenshot.
struct Shot {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;

  std::vector<uint8_t> at(int x, int y) const {
    const uint8_t* p = rgb.data() + (size_t(y) * size_t(width) + size_t(x)) * 3;
    return {p[0], p[1], p[2]};
  }
  bool empty() const { return rgb.empty(); }
};

// How long a wait for what the plug-in or the server is sure to do may take
// before it is given up as never coming: far beyond what a loaded machine
// takes.
constexpr double kEventWaitSeconds = 120;

// Polls `condition` every 20 ms until it holds or `seconds` have passed.
inline bool waitUntil(const std::function<bool()>& condition, double seconds = kEventWaitSeconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

inline bool writeShot(const std::string& path, const Shot& shot) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rows(size_t(shot.height));
  for (int y = 0; y < shot.height; ++y) {
    rows[size_t(y)] = const_cast<uint8_t*>(shot.rgb.data()) + size_t(y) * size_t(shot.width) * 3;
  }
  bool written = false;
  if (!setjmp(png_jmpbuf(png))) {
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(shot.width), png_uint_32(shot.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    written = true;
  }
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
  return written;
}

class TestDisplay {
public:
  // The server resets when its last client leaves, as when the test before
  // closed its windows, and takes no connection for a moment.
  TestDisplay() {
    static const XErrorHandler reportOnly = XSetErrorHandler(&reportError);
    (void)reportOnly;
    waitUntil([this] { return (display = XOpenDisplay(nullptr)) != nullptr; });
  }
  ~TestDisplay() {
    if (display) XCloseDisplay(display);
  }
  TestDisplay(const TestDisplay&) = delete;
  TestDisplay& operator=(const TestDisplay&) = delete;

  bool open() const { return display != nullptr; }
  Window root() const { return DefaultRootWindow(display); }

  // A mapped window of that title anywhere in the tree (under a window
  // manager the top-level windows are its frames' children); None if none.
  Window findWindow(const std::string& title) { return findBelow(root(), title); }

  Window awaitWindow(const std::string& title, double seconds = kEventWaitSeconds) {
    Window found = None;
    waitUntil([&] { return (found = findWindow(title)) != None; }, seconds);
    return found;
  }

  bool gone(Window window) {
    XSync(display, False);
    return findWindowById(root(), window) == False;
  }

  std::string title(Window window) {
    char* name = nullptr;
    std::string text;
    if (XFetchName(display, window, &name) && name) text = name;
    if (name) XFree(name);
    return text;
  }

  // The window's rectangle in root coordinates.
  XRectangle geometry(Window window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    int x = 0;
    int y = 0;
    Window child = None;
    XTranslateCoordinates(display, window, root(), 0, 0, &x, &y, &child);
    return {short(x), short(y), static_cast<unsigned short>(attributes.width),
            static_cast<unsigned short>(attributes.height)};
  }

  // The process that owns the window, by its _NET_WM_PID; 0 when unknown.
  long windowPid(Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* value = nullptr;
    long pid = 0;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                           &type, &format, &count, &left, &value) == Success &&
        value && format == 32 && count == 1) {
      pid = *reinterpret_cast<long*>(value);
    }
    if (value) XFree(value);
    return pid;
  }

  Window transientFor(Window window) {
    Window owner = None;
    XGetTransientForHint(display, window, &owner);
    return owner;
  }

  Shot photograph(Window window) {
    Shot shot;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return shot;
    // The root's contents within the window's rectangle: what the user sees.
    const XRectangle r = geometry(window);
    XImage* image = XGetImage(display, root(), r.x, r.y, r.width, r.height, AllPlanes, ZPixmap);
    if (!image) return shot;
    shot.width = r.width;
    shot.height = r.height;
    shot.rgb.reserve(size_t(r.width) * r.height * 3);
    for (int y = 0; y < r.height; ++y) {
      for (int x = 0; x < r.width; ++x) {
        const unsigned long pixel = XGetPixel(image, x, y);
        shot.rgb.push_back(channel(pixel, image->red_mask));
        shot.rgb.push_back(channel(pixel, image->green_mask));
        shot.rgb.push_back(channel(pixel, image->blue_mask));
      }
    }
    XDestroyImage(image);
    return shot;
  }

  // A left click at a point of the screen, as the user's mouse makes it.
  void click(int x, int y) {
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
  }

  // One notch of the wheel at a point of the screen, away from the user
  // (up) or towards, as a wheel mouse sends it: a press and a release of
  // its button.
  void wheel(int x, int y, bool up = true) {
    const unsigned int button = up ? 4 : 5;
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XSync(display, False);
  }

  void pressKey(KeySym key) {
    const KeyCode code = XKeysymToKeycode(display, key);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XSync(display, False);
  }

  // What a window manager sends when the user closes a window.
  void requestClose(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
  }

  // A plain top-level window in the editor's place.
  Window createEditorWindow(int x, int y, int width, int height) {
    XSetWindowAttributes attributes{};
    attributes.background_pixel = 0x405060;
    const Window window = XCreateWindow(display, root(), x, y, unsigned(width), unsigned(height), 0, CopyFromParent,
                                        InputOutput, CopyFromParent, CWBackPixel, &attributes);
    XStoreName(display, window, "Editor");
    XMapWindow(display, window);
    XSync(display, False);
    return window;
  }

  void destroy(Window window) {
    XDestroyWindow(display, window);
    XSync(display, False);
  }

  Display* display = nullptr;

  // X errors this process met on displays nobody else watches.
  static int& errors() {
    static int count = 0;
    return count;
  }

private:
  // A window that went while the test looked at it is no reason to end
  // the test program, as Xlib's own handler would.
  static int reportError(Display*, XErrorEvent* error) {
    ++errors();
    std::fprintf(stderr, "X error %d, request %d.%d, resource %lx, display %p\n", error->error_code, error->request_code, error->minor_code, error->resourceid, static_cast<void*>(error->display));
    return 0;
  }

  static uint8_t channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const unsigned long top = mask >> shift;
    return uint8_t(((pixel & mask) >> shift) * 255 / top);
  }

  bool isSplash(Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* value = nullptr;
    bool splash = false;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), 0, 16, False,
                           XA_ATOM, &type, &format, &count, &left, &value) == Success &&
        value && format == 32) {
      const Atom wanted = XInternAtom(display, "_NET_WM_WINDOW_TYPE_SPLASH", False);
      for (unsigned long i = 0; i < count; ++i) splash = splash || reinterpret_cast<Atom*>(value)[i] == wanted;
    }
    if (value) XFree(value);
    return splash;
  }

  Window findBelow(Window parent, const std::string& title) {
    Window rootReturn = None;
    Window parentReturn = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &rootReturn, &parentReturn, &children, &count)) return None;
    Window found = None;
    for (unsigned i = 0; i < count && found == None; ++i) {
      XWindowAttributes attributes{};
      if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
      // A program's splash carries its name until its main window comes:
      // never the window a test looks for.
      if (this->title(children[i]) == title && !isSplash(children[i])) {
        found = children[i];
      } else {
        found = findBelow(children[i], title);
      }
    }
    if (children) XFree(children);
    return found;
  }

  Bool findWindowById(Window parent, Window wanted) {
    Window rootReturn = None;
    Window parentReturn = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &rootReturn, &parentReturn, &children, &count)) return False;
    Bool found = False;
    for (unsigned i = 0; i < count && !found; ++i) {
      found = children[i] == wanted || findWindowById(children[i], wanted);
    }
    if (children) XFree(children);
    return found;
  }
};

}  // namespace mattoraplug::test
