#include "xwindowui.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#if MATTORAPLUG_HAVE_XFT
#include <X11/Xft/Xft.h>
#endif
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "pluginstate.h"
#include "splashpicture.h"
#include "waitdialog.h"

namespace mattoraplug {

namespace {

// The template font, MS Sans Serif 8 point at 96 dots an inch: its average
// character is 6 pixels wide and 13 high.
constexpr int kTemplateFontWidth = 6;
constexpr int kTemplateFontHeight = 13;

constexpr int kErrorBoxButtonWidth = 75;
constexpr int kErrorBoxButtonHeight = 23;
constexpr int kErrorBoxMargin = 20;
constexpr int kErrorBoxIconSize = 32;
constexpr int kErrorBoxStripHeight = 46;
constexpr int kErrorBoxMinTextWidth = 240;
constexpr int kErrorBoxMaxTextWidth = 480;

// X resource ids are 29 bits wide: a larger value is no window.
constexpr unsigned long kLargestXId = 0x1FFFFFFF;

struct XuiColour {
  unsigned short red, green, blue;
};
constexpr XuiColour kXuiBackground{240, 240, 240};
constexpr XuiColour kXuiMessageGround{255, 255, 255};
constexpr XuiColour kXuiText{0, 0, 0};
constexpr XuiColour kXuiButtonFace{225, 225, 225};
constexpr XuiColour kXuiButtonPressed{204, 228, 247};
constexpr XuiColour kXuiButtonBorder{0, 120, 215};
constexpr XuiColour kXuiErrorRed{232, 17, 35};
constexpr XuiColour kXuiWhite{255, 255, 255};

// Xlib's error handler belongs to the whole process, and its default ends
// the process: while the plug-in's display is open, its errors are noted
// here and every other display's go to the handler that was there before.
Display* xuiTrappedDisplay = nullptr;
XErrorHandler xuiPreviousErrorHandler = nullptr;
int xuiLastError = 0;
int xuiErrorCount = 0;

int xuiNoteError(Display* display, XErrorEvent* error) {
  if (display == xuiTrappedDisplay) {
    xuiLastError = error->error_code;
    ++xuiErrorCount;
    return 0;
  }
  return xuiPreviousErrorHandler ? xuiPreviousErrorHandler(display, error) : 0;
}

// A connection that breaks (a window manager's "force quit" or xkill on the
// dialog, the display going away) goes to the I/O error handler, also the
// whole process's, whose default, like many a toolkit's, ends the process:
// the editor with its unsaved documents. The plug-in's own connection only
// ends the plug-in's windows; every other display goes to the handler that
// was there before. Xlib calls the display's exit handler next, whose
// default exits too: the plug-in's returns, after which Xlib answers every
// call on that display with nothing.
XIOErrorHandler xuiPreviousIoErrorHandler = nullptr;
bool xuiConnectionBroken = false;

int xuiNoteIoError(Display* display) {
  if (display == xuiTrappedDisplay) {
    xuiConnectionBroken = true;
    return 0;
  }
  return xuiPreviousIoErrorHandler ? xuiPreviousIoErrorHandler(display) : 0;
}

#if MATTORAPLUG_HAVE_IO_ERROR_EXIT
void xuiKeepRunning(Display*, void*) { xuiConnectionBroken = true; }
#endif

// Text in the build's font machinery: Xft when it was there, else a core
// font, else no text at all (a server without fonts still gets its
// buttons).
class XuiTextPainter {
public:
  XuiTextPainter(Display* display, int screen) : display(display), screen(screen) {
#if MATTORAPLUG_HAVE_XFT
    xft = XftFontOpenName(display, screen, "sans-serif:pixelsize=12");
    if (xft) return;
#endif
    for (const char* name : {"-*-helvetica-medium-r-normal--12-*-*-*-*-*-iso8859-1", "fixed"}) {
      core = XLoadQueryFont(display, name);
      if (core) break;
    }
  }
  ~XuiTextPainter() {
#if MATTORAPLUG_HAVE_XFT
    if (xft) {
      // Xft keeps a closed font for later and frees it while the display
      // closes, when the render extension has already let go of the
      // display: that brings the display back into the extension's list,
      // and the next display at the same address is served stale codes.
      // Freed now, while the display is whole.
      if (FcPattern* keepNone = FcPatternCreate()) {
        FcPatternAddInteger(keepNone, XFT_MAX_UNREF_FONTS, 0);
        XftDefaultSet(display, keepNone);
      }
      XftFontClose(display, xft);
    }
#endif
    if (core) XFreeFont(display, core);
  }
  XuiTextPainter(const XuiTextPainter&) = delete;
  XuiTextPainter& operator=(const XuiTextPainter&) = delete;

  int width(const std::string& text) const {
#if MATTORAPLUG_HAVE_XFT
    if (xft) {
      XGlyphInfo extents;
      XftTextExtentsUtf8(display, xft, reinterpret_cast<const FcChar8*>(text.data()), int(text.size()), &extents);
      return extents.xOff;
    }
#endif
    return core ? XTextWidth(core, text.data(), int(text.size())) : 0;
  }

  int ascent() const {
#if MATTORAPLUG_HAVE_XFT
    if (xft) return xft->ascent;
#endif
    return core ? core->ascent : 10;
  }

  int descent() const {
#if MATTORAPLUG_HAVE_XFT
    if (xft) return xft->descent;
#endif
    return core ? core->descent : 3;
  }

  int lineHeight() const { return ascent() + descent() + 2; }

  void draw(Drawable drawable, GC gc, int x, int baseline, const std::string& text, unsigned long pixel,
            const XuiColour& colour) const {
#if MATTORAPLUG_HAVE_XFT
    if (xft) {
      Visual* visual = DefaultVisual(display, screen);
      const Colormap colormap = DefaultColormap(display, screen);
      XftDraw* draw = XftDrawCreate(display, drawable, visual, colormap);
      if (!draw) return;
      const XRenderColor wanted{static_cast<unsigned short>(colour.red * 257),
                                static_cast<unsigned short>(colour.green * 257),
                                static_cast<unsigned short>(colour.blue * 257), 0xFFFF};
      XftColor ink;
      if (XftColorAllocValue(display, visual, colormap, &wanted, &ink)) {
        XftDrawStringUtf8(draw, &ink, xft, x, baseline, reinterpret_cast<const FcChar8*>(text.data()),
                          int(text.size()));
        XftColorFree(display, visual, colormap, &ink);
      }
      XftDrawDestroy(draw);
      return;
    }
#endif
    if (!core) return;
    XSetFont(display, gc, core->fid);
    XSetForeground(display, gc, pixel);
    XDrawString(display, drawable, gc, x, baseline, text.data(), int(text.size()));
  }

private:
  Display* display;
  int screen;
#if MATTORAPLUG_HAVE_XFT
  XftFont* xft = nullptr;
#endif
  XFontStruct* core = nullptr;
};

// One of the plug-in's windows while it is open.
struct XuiDialog {
  Window window = None;
  Window owner = None;
  int width = 0;
  int height = 0;
  PixelRect button;
  int buttonId = 0;
  std::string buttonText;
  bool pressed = false;
  bool ended = false;
  intptr_t result = 0;
  // The error box's text, in lines.
  std::vector<std::string> lines;
};

enum class XuiEvent { Nothing, Paint, Activated, Deactivated, Command };

bool xuiInside(const PixelRect& r, int x, int y) {
  return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
}

int xuiRound(int value, int numerator, int denominator) {
  return (value * numerator * 2 + denominator) / (denominator * 2);
}

class XWindowUi : public PluginUi {
public:
  explicit XWindowUi(Display* display)
      : display(display), screen(DefaultScreen(display)), root(RootWindow(display, screen)) {
    xuiTrappedDisplay = display;
    xuiPreviousErrorHandler = XSetErrorHandler(&xuiNoteError);
    xuiConnectionBroken = false;
    xuiPreviousIoErrorHandler = XSetIOErrorHandler(&xuiNoteIoError);
#if MATTORAPLUG_HAVE_IO_ERROR_EXIT
    XSetIOErrorExitHandler(display, &xuiKeepRunning, nullptr);
#endif
    text.emplace(display, screen);
    gc = XCreateGC(display, root, 0, nullptr);
  }

  ~XWindowUi() override {
    // A broken connection has taken the server's side of the pixmap and
    // the cursor with it; what Xlib holds in the process is freed below,
    // and the requests that would go with it are dropped.
    if (!broken()) {
      if (splash != None) XFreePixmap(display, splash);
      if (waitCursor != None) XFreeCursor(display, waitCursor);
    }
    XFreeGC(display, gc);
    // Its fonts belong to the display, which closes below.
    text.reset();
    if (!broken()) XSync(display, False);
    XSetErrorHandler(xuiPreviousErrorHandler);
    xuiPreviousErrorHandler = nullptr;
    // Closing talks to the server too, and the connection may break just
    // then: the editor's I/O handler comes back once it is closed.
    XCloseDisplay(display);
    xuiTrappedDisplay = nullptr;
    XSetIOErrorHandler(xuiPreviousIoErrorHandler);
    xuiPreviousIoErrorHandler = nullptr;
    xuiConnectionBroken = false;
  }

  intptr_t runModalDialog(HostWindow owner, const DialogTemplate& layout, DialogProcedure procedure) override {
    XuiDialog dialog;
    const PixelRect size = dialogUnitsToPixels(layout.x, layout.y, layout.width, layout.height);
    dialog.width = size.width;
    dialog.height = size.height;
    dialog.button = dialogUnitsToPixels(layout.button.x, layout.button.y, layout.button.width, layout.button.height);
    dialog.buttonId = layout.button.id;
    dialog.buttonText = layout.button.text;
    dialog.owner = existingWindow(owner);
    // Like a dialog the window system cannot create: it ends with nothing.
    if (!createWindow(dialog, layout.title)) return 0;
    procedure(&dialog, kDialogInit, 0, 0);
    if (!dialog.ended) {
      XMapRaised(display, dialog.window);
      runEvents(dialog, procedure);
    }
    // A dialog whose connection broke was closed by force: a cancel.
    if (broken()) return 0;
    XDestroyWindow(display, dialog.window);
    XSync(display, False);
    return dialog.result;
  }

  void endDialog(DialogHandle handle, intptr_t result) override {
    auto* dialog = static_cast<XuiDialog*>(handle);
    dialog->ended = true;
    dialog->result = result;
  }

  void paintSplash(DialogHandle handle) override {
    auto* dialog = static_cast<XuiDialog*>(handle);
    fill(dialog->window, kXuiBackground, {0, 0, dialog->width, dialog->height});
    const RgbPicture& picture = splashPicture();
    if (splashPixmap() == None) return;
    XCopyArea(display, splash, dialog->window, gc, 0, 0, unsigned(std::min(dialog->width, picture.width)),
              unsigned(std::min(dialog->height, picture.height)), 0, 0);
  }

  DialogPlacement placement(DialogHandle handle) override {
    auto* dialog = static_cast<XuiDialog*>(handle);
    DialogPlacement p;
    p.screenWidth = DisplayWidth(display, screen);
    p.screenHeight = DisplayHeight(display, screen);
    p.owner = {0, 0, p.screenWidth, p.screenHeight};
    p.dialogWidth = dialog->width;
    p.dialogHeight = dialog->height;
    // The window manager's title-bar buttons are its own: none to allow for.
    p.captionButtonWidth = 0;
    p.hasSystemMenu = false;
    if (const Window owner = dialog->owner) {
      XWindowAttributes attributes;
      int x = 0;
      int y = 0;
      Window child = None;
      if (XGetWindowAttributes(display, owner, &attributes) &&
          XTranslateCoordinates(display, owner, root, 0, 0, &x, &y, &child)) {
        p.owner = {x, y, x + attributes.width, y + attributes.height};
      }
    }
    return p;
  }

  void moveDialog(DialogHandle handle, int x, int y) override {
    auto* dialog = static_cast<XuiDialog*>(handle);
    moveWindow(*dialog, x, y);
  }

  void messageBox(HostWindow owner, const std::string& message, const std::string& caption) override {
    if (broken()) {
      // No window can show it any more: standard error, as without a
      // display.
      std::fprintf(stderr, "%s: %s\n", caption.c_str(), message.c_str());
      return;
    }
    XuiDialog box;
    wrapText(message, box.lines);
    // Lines are broken at the widest allowed, but a word longer than that
    // (a path) widens the box, up to the screen.
    int textWidth = kErrorBoxMinTextWidth;
    for (const std::string& line : box.lines) textWidth = std::max(textWidth, text->width(line));
    textWidth = std::min(textWidth, DisplayWidth(display, screen) - kErrorBoxMargin * 3 - kErrorBoxIconSize);
    const int textHeight = std::max(kErrorBoxIconSize, int(box.lines.size()) * text->lineHeight());
    box.width = kErrorBoxMargin * 3 + kErrorBoxIconSize + textWidth;
    box.height = kErrorBoxMargin * 2 + textHeight + kErrorBoxStripHeight;
    box.button = {box.width - kErrorBoxMargin / 2 - kErrorBoxButtonWidth,
                  box.height - (kErrorBoxStripHeight + kErrorBoxButtonHeight) / 2, kErrorBoxButtonWidth,
                  kErrorBoxButtonHeight};
    box.buttonText = "OK";
    box.owner = existingWindow(owner);
    if (!createWindow(box, caption.c_str())) return;
    const DialogPosition position = centeredDialogPosition(placement(&box));
    moveWindow(box, position.x, position.y);
    XMapRaised(display, box.window);
    runEvents(box, nullptr);
    if (broken()) return;
    XDestroyWindow(display, box.window);
    XSync(display, False);
  }

  CursorHandle setWaitCursor() override {
    if (broken()) return nullptr;
    const Window owner = existingWindow(hostWindow());
    if (!owner) return nullptr;
    if (waitCursor == None) waitCursor = XCreateFontCursor(display, XC_watch);
    XDefineCursor(display, owner, waitCursor);
    XFlush(display);
    return reinterpret_cast<CursorHandle>(uintptr_t(owner));
  }

  // X cannot tell which cursor a window had: the owner goes back to its
  // parent's.
  void setCursor(CursorHandle cursor) override {
    if (broken()) return;
    const Window owner = existingWindow(cursor);
    if (!owner) return;
    XUndefineCursor(display, owner);
    XFlush(display);
  }

private:
  // Whether the connection has broken: the display answers nothing any
  // more and is only closed.
  static bool broken() { return xuiConnectionBroken; }

  // The window `handle` names when it exists on this display, else None.
  Window existingWindow(void* handle) {
    if (broken()) return None;
    const auto id = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(handle));
    if (id == 0 || id > kLargestXId) return None;
    xuiLastError = 0;
    XWindowAttributes attributes;
    const Status found = XGetWindowAttributes(display, Window(id), &attributes);
    return found && xuiLastError == 0 ? Window(id) : None;
  }

  Atom atom(const char* name) { return XInternAtom(display, name, False); }

  unsigned long pixel(const XuiColour& colour) {
    XColor wanted{};
    wanted.red = static_cast<unsigned short>(colour.red * 257);
    wanted.green = static_cast<unsigned short>(colour.green * 257);
    wanted.blue = static_cast<unsigned short>(colour.blue * 257);
    wanted.flags = DoRed | DoGreen | DoBlue;
    if (!XAllocColor(display, DefaultColormap(display, screen), &wanted)) {
      return colour.red + colour.green + colour.blue > 384 ? WhitePixel(display, screen) : BlackPixel(display, screen);
    }
    return wanted.pixel;
  }

  void fill(Drawable drawable, const XuiColour& colour, const PixelRect& r) {
    XSetForeground(display, gc, pixel(colour));
    XFillRectangle(display, drawable, gc, r.x, r.y, unsigned(std::max(r.width, 0)), unsigned(std::max(r.height, 0)));
  }

  bool createWindow(XuiDialog& dialog, const char* title) {
    XSetWindowAttributes attributes{};
    attributes.background_pixel = pixel(kXuiBackground);
    attributes.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask |
                            FocusChangeMask;
    xuiLastError = 0;
    dialog.window = XCreateWindow(display, root, 0, 0, unsigned(dialog.width), unsigned(dialog.height), 0,
                                  CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    XSync(display, False);
    if (dialog.window == None || xuiLastError != 0 || broken()) return false;

    XStoreName(display, dialog.window, title);
    XChangeProperty(display, dialog.window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title), int(std::strlen(title)));
    XClassHint classHint{const_cast<char*>("mattoraplug"), const_cast<char*>("Mattoraplug")};
    XSetClassHint(display, dialog.window, &classHint);
    XWMHints hints{};
    hints.flags = InputHint | StateHint;
    hints.input = True;
    hints.initial_state = NormalState;
    XSetWMHints(display, dialog.window, &hints);
    Atom deleteWindow = atom("WM_DELETE_WINDOW");
    XSetWMProtocols(display, dialog.window, &deleteWindow, 1);
    const long pid = long(::getpid());
    XChangeProperty(display, dialog.window, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    const Atom type = atom("_NET_WM_WINDOW_TYPE_DIALOG");
    XChangeProperty(display, dialog.window, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&type), 1);
    if (dialog.owner) {
      // Modal for the editor's window, which the window manager keeps
      // beneath it.
      XSetTransientForHint(display, dialog.window, dialog.owner);
      const Atom modal = atom("_NET_WM_STATE_MODAL");
      XChangeProperty(display, dialog.window, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&modal), 1);
    }
    moveWindow(dialog, 0, 0);
    return true;
  }

  // A fixed size, and a place the window manager is asked to keep.
  void moveWindow(XuiDialog& dialog, int x, int y) {
    XSizeHints size{};
    size.flags = USPosition | PPosition | PSize | PMinSize | PMaxSize;
    size.x = x;
    size.y = y;
    size.width = size.min_width = size.max_width = dialog.width;
    size.height = size.min_height = size.max_height = dialog.height;
    XSetWMNormalHints(display, dialog.window, &size);
    XMoveWindow(display, dialog.window, x, y);
  }

  XuiEvent translate(XuiDialog& dialog, XEvent& event) {
    switch (event.type) {
      case Expose:
        return event.xexpose.count == 0 ? XuiEvent::Paint : XuiEvent::Nothing;
      case MapNotify:
        // The keys go to the dialog, as to any new window of the editor.
        xuiLastError = 0;
        XSetInputFocus(display, dialog.window, RevertToParent, CurrentTime);
        return XuiEvent::Nothing;
      case FocusIn:
        return event.xfocus.detail == NotifyPointer ? XuiEvent::Nothing : XuiEvent::Activated;
      case FocusOut:
        return event.xfocus.detail == NotifyPointer ? XuiEvent::Nothing : XuiEvent::Deactivated;
      case ButtonPress:
        if (event.xbutton.button == Button1 && xuiInside(dialog.button, event.xbutton.x, event.xbutton.y)) {
          dialog.pressed = true;
          drawButton(dialog);
        }
        return XuiEvent::Nothing;
      case ButtonRelease: {
        if (event.xbutton.button != Button1 || !dialog.pressed) return XuiEvent::Nothing;
        dialog.pressed = false;
        drawButton(dialog);
        return xuiInside(dialog.button, event.xbutton.x, event.xbutton.y) ? XuiEvent::Command : XuiEvent::Nothing;
      }
      case KeyPress: {
        // The one button is the default and the cancel button alike.
        const KeySym key = XLookupKeysym(&event.xkey, 0);
        const bool answers = key == XK_Escape || key == XK_Return || key == XK_KP_Enter || key == XK_space;
        return answers ? XuiEvent::Command : XuiEvent::Nothing;
      }
      case ClientMessage:
        if (event.xclient.message_type == atom("WM_PROTOCOLS") &&
            Atom(event.xclient.data.l[0]) == atom("WM_DELETE_WINDOW")) {
          return XuiEvent::Command;
        }
        return XuiEvent::Nothing;
      default:
        return XuiEvent::Nothing;
    }
  }

  // Until the dialog ends. With a procedure (the wait) it is also told it
  // was activated once a second and as soon as the started program ends,
  // as the console wait looks at the hand-over file; without one (the
  // error box) the button ends it.
  void runEvents(XuiDialog& dialog, DialogProcedure procedure) {
    using Clock = std::chrono::steady_clock;
    auto send = [&](uint32_t message, uintptr_t wParam) {
      if (procedure) {
        procedure(&dialog, message, wParam, 0);
      } else if (message == kDialogCommand) {
        endDialog(&dialog, intptr_t(wParam));
      }
    };
    int watch = procedure ? pluginState().startedProgramWatch : -1;
    Clock::time_point nextLook = Clock::now();
    while (!dialog.ended) {
      while (!dialog.ended && XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.xany.window != dialog.window) continue;
        switch (translate(dialog, event)) {
          case XuiEvent::Paint:
            if (procedure) {
              procedure(&dialog, kDialogPaint, 0, 0);
            } else {
              drawMessage(dialog);
            }
            drawButton(dialog);
            break;
          case XuiEvent::Activated:
            if (procedure) procedure(&dialog, kDialogActivate, 1, 0);
            break;
          case XuiEvent::Deactivated:
            if (procedure) procedure(&dialog, kDialogActivate, 0, 0);
            break;
          case XuiEvent::Command:
            send(kDialogCommand, uintptr_t(dialog.buttonId));
            break;
          case XuiEvent::Nothing:
            break;
        }
      }
      if (dialog.ended) break;
      if (broken()) {
        // Forced closed: nobody can answer this window any more.
        endDialog(&dialog, 0);
        break;
      }
      int timeout = -1;
      if (procedure) {
        const Clock::time_point now = Clock::now();
        if (now >= nextLook) {
          nextLook = now + std::chrono::seconds(kConsolePollSeconds);
          procedure(&dialog, kDialogActivate, 1, 0);
          continue;
        }
        timeout = int(std::chrono::duration_cast<std::chrono::milliseconds>(nextLook - now).count()) + 1;
      }
      pollfd wake[2] = {{ConnectionNumber(display), POLLIN, 0}, {watch, POLLIN, 0}};
      const int ready = ::poll(wake, 2, timeout);
      if (ready > 0 && watch >= 0 && wake[1].revents != 0) {
        // Said once: an ended program stays ended.
        watch = -1;
        procedure(&dialog, kDialogActivate, 1, 0);
      }
      if (ready > 0 && (wake[0].revents & (POLLERR | POLLHUP)) != 0) {
        // The display has gone: nobody can answer this window any more.
        endDialog(&dialog, 0);
      }
    }
  }

  void drawButton(XuiDialog& dialog) {
    const PixelRect& b = dialog.button;
    fill(dialog.window, kXuiButtonBorder, b);
    fill(dialog.window, dialog.pressed ? kXuiButtonPressed : kXuiButtonFace, {b.x + 1, b.y + 1, b.width - 2, b.height - 2});
    const int x = b.x + (b.width - text->width(dialog.buttonText)) / 2;
    const int baseline = b.y + (b.height + text->ascent() - text->descent()) / 2;
    text->draw(dialog.window, gc, x, baseline, dialog.buttonText, pixel(kXuiText), kXuiText);
  }

  void drawMessage(XuiDialog& box) {
    const int stripTop = box.height - kErrorBoxStripHeight;
    fill(box.window, kXuiMessageGround, {0, 0, box.width, stripTop});
    fill(box.window, kXuiBackground, {0, stripTop, box.width, kErrorBoxStripHeight});
    // The error sign: a red disc with a white cross.
    const int s = kErrorBoxIconSize;
    XSetForeground(display, gc, pixel(kXuiErrorRed));
    XFillArc(display, box.window, gc, kErrorBoxMargin, kErrorBoxMargin, unsigned(s), unsigned(s), 0, 360 * 64);
    XSetForeground(display, gc, pixel(kXuiWhite));
    XSetLineAttributes(display, gc, 3, LineSolid, CapRound, JoinRound);
    const int a = kErrorBoxMargin + s * 3 / 10;
    const int z = kErrorBoxMargin + s * 7 / 10;
    XDrawLine(display, box.window, gc, a, a, z, z);
    XDrawLine(display, box.window, gc, a, z, z, a);
    XSetLineAttributes(display, gc, 0, LineSolid, CapButt, JoinMiter);
    const int left = kErrorBoxMargin * 2 + s;
    // A single line stands level with the sign's middle.
    int baseline = kErrorBoxMargin + text->ascent();
    if (box.lines.size() == 1) baseline = kErrorBoxMargin + (s + text->ascent() - text->descent()) / 2;
    for (const std::string& line : box.lines) {
      text->draw(box.window, gc, left, baseline, line, pixel(kXuiText), kXuiText);
      baseline += text->lineHeight();
    }
  }

  // The message's lines, long ones broken between words.
  void wrapText(const std::string& message, std::vector<std::string>& lines) {
    std::string::size_type begin = 0;
    while (begin <= message.size()) {
      std::string::size_type end = message.find('\n', begin);
      if (end == std::string::npos) end = message.size();
      const std::string paragraph = message.substr(begin, end - begin);
      std::string line;
      std::string::size_type at = 0;
      while (at < paragraph.size()) {
        std::string::size_type next = paragraph.find(' ', at);
        if (next == std::string::npos) next = paragraph.size();
        const std::string word = paragraph.substr(at, next - at);
        const std::string longer = line.empty() ? word : line + " " + word;
        if (!line.empty() && text->width(longer) > kErrorBoxMaxTextWidth) {
          lines.push_back(line);
          line = word;
        } else {
          line = longer;
        }
        at = next + 1;
      }
      lines.push_back(line);
      begin = end + 1;
    }
  }

  // The splash as a pixmap of the screen's depth, made once; None when the
  // picture or the screen's colours do not allow it.
  Pixmap splashPixmap() {
    if (splash != None || splashFailed) return splash;
    splashFailed = true;
    const RgbPicture& picture = splashPicture();
    Visual* visual = DefaultVisual(display, screen);
    if (picture.empty() || visual->c_class != TrueColor) return None;
    const int depth = DefaultDepth(display, screen);
    XImage* image = XCreateImage(display, visual, unsigned(depth), ZPixmap, 0, nullptr, unsigned(picture.width),
                                 unsigned(picture.height), 32, 0);
    if (!image) return None;
    image->data = static_cast<char*>(std::malloc(size_t(image->bytes_per_line) * size_t(picture.height)));
    if (!image->data) {
      XDestroyImage(image);
      return None;
    }
    auto channel = [](unsigned value, unsigned long mask) {
      if (mask == 0) return 0UL;
      int shift = 0;
      while (!((mask >> shift) & 1)) ++shift;
      const unsigned long top = mask >> shift;
      return ((value * top + 127) / 255) << shift;
    };
    for (int y = 0; y < picture.height; ++y) {
      const uint8_t* p = picture.rgb.data() + size_t(y) * size_t(picture.width) * 3;
      for (int x = 0; x < picture.width; ++x, p += 3) {
        XPutPixel(image, x, y,
                  channel(p[0], visual->red_mask) | channel(p[1], visual->green_mask) |
                      channel(p[2], visual->blue_mask));
      }
    }
    splash = XCreatePixmap(display, root, unsigned(picture.width), unsigned(picture.height), unsigned(depth));
    XPutImage(display, splash, gc, image, 0, 0, 0, 0, unsigned(picture.width), unsigned(picture.height));
    XDestroyImage(image);
    splashFailed = false;
    return splash;
  }

  Display* display;
  int screen;
  Window root;
  GC gc = nullptr;
  std::optional<XuiTextPainter> text;
  Pixmap splash = None;
  bool splashFailed = false;
  Cursor waitCursor = None;
};

}  // namespace

std::unique_ptr<PluginUi> openXWindowUi() {
  // An editor without an X display (a console, a Wayland-only desktop) has
  // the console form.
#if MATTORAPLUG_HAVE_IO_ERROR_EXIT
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  return std::make_unique<XWindowUi>(display);
#else
  // An Xlib older than 1.7 ends the process when a connection breaks,
  // whatever the plug-in does: its windows would put the editor at the
  // mercy of the window manager. The console form waits instead.
  return nullptr;
#endif
}

bool xWindowUiUsesXft() { return MATTORAPLUG_HAVE_XFT != 0; }

int xWindowUiErrorCount() { return xuiErrorCount; }

PixelRect dialogUnitsToPixels(int x, int y, int width, int height) {
  return {xuiRound(x, kTemplateFontWidth, 4), xuiRound(y, kTemplateFontHeight, 8),
          xuiRound(width, kTemplateFontWidth, 4), xuiRound(height, kTemplateFontHeight, 8)};
}

}  // namespace mattoraplug
