// Another process's window on the X server, for the tests of the game in a real window.
#include "x11_process.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

namespace {

// The process of a window from its _NET_WM_PID, 0 when it has none.
long ProcessOf(Display *display, Window window) {
  Atom property = XInternAtom(display, "_NET_WM_PID", True);
  if (property == None) return 0;
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char *data = nullptr;
  long pid = 0;
  if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format,
                         &count, &after, &data) == Success &&
      data != nullptr) {
    if (format == 32 && count == 1) pid = (long)*(unsigned long *)data;
    XFree(data);
  }
  return pid;
}

// Windows of other processes come and go while they are looked at: an error about one that
// went is no reason to end the test program, as Xlib's own handler would.
int IgnoreError(Display *, XErrorEvent *) { return 0; }

// Opens the display for one call and closes it after.
class Connection {
 public:
  Connection() : m_Display(XOpenDisplay(nullptr)) { XSetErrorHandler(IgnoreError); }
  ~Connection() {
    if (m_Display) XCloseDisplay(m_Display);
  }
  Display *operator->() const { return m_Display; }
  operator Display *() const { return m_Display; }

 private:
  Display *m_Display;
};

bool Viewable(Display *display, Window window, XWindowAttributes *attributes) {
  return XGetWindowAttributes(display, window, attributes) &&
         attributes->map_state == IsViewable;
}

}  // namespace

namespace {

// Depth first from `window`: the first viewable window of the process (a window manager puts
// the programs' windows in frames of its own).
Window FindOfProcess(Display *display, Window window, long pid, XWindowAttributes *attributes) {
  if (ProcessOf(display, window) == pid && Viewable(display, window, attributes)) return window;
  Window root, parent, *children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count && !found; ++i)
      found = FindOfProcess(display, children[i], pid, attributes);
    if (children) XFree(children);
  }
  return found;
}

}  // namespace

unsigned long XWindowOfProcess(pid_t pid, int *width, int *height) {
  Connection display;
  if (!display) return 0;
  XWindowAttributes attributes;
  Window found =
      FindOfProcess(display, DefaultRootWindow((Display *)display), (long)pid, &attributes);
  if (found && width) *width = attributes.width;
  if (found && height) *height = attributes.height;
  return found;
}

bool DisplayOpens() { return Connection() != nullptr; }

bool WindowManagerRuns() {
  Connection display;
  if (!display) return false;
  Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char *data = nullptr;
  bool runs = XGetWindowProperty(display, DefaultRootWindow((Display *)display), check, 0, 1,
                                 False, XA_WINDOW, &type, &format, &count, &after,
                                 &data) == Success &&
              data != nullptr && count == 1;
  if (data) XFree(data);
  return runs;
}

bool CloseXWindow(unsigned long window) {
  Connection display;
  XWindowAttributes attributes;
  if (!display || !window || !XGetWindowAttributes(display, window, &attributes)) return false;
  XEvent e;
  memset(&e, 0, sizeof(e));
  e.xclient.type = ClientMessage;
  e.xclient.display = display;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
  e.xclient.data.l[1] = CurrentTime;
  // No event mask: the event goes to the client that made the window, as a window manager's.
  XSendEvent(display, window, False, NoEventMask, &e);
  XSync(display, False);
  return true;
}

bool MovePointerInXWindowAt(unsigned long window, int x, int y) {
  Connection display;
  XWindowAttributes attributes;
  if (!display || !window || !XGetWindowAttributes(display, window, &attributes)) return false;
  XWarpPointer(display, 0, window, 0, 0, 0, 0, x, y);
  XSync(display, False);
  return true;
}

bool KeyInXWindow(unsigned long window, const char *key, bool press) {
  Connection display;
  XWindowAttributes attributes;
  if (!display || !window || !XGetWindowAttributes(display, window, &attributes)) return false;
  KeySym symbol = XStringToKeysym(key);
  KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
  if (code == 0) return false;
  XEvent e;
  memset(&e, 0, sizeof(e));
  e.xkey.type = press ? KeyPress : KeyRelease;
  e.xkey.display = display;
  e.xkey.window = window;
  e.xkey.root = DefaultRootWindow((Display *)display);
  e.xkey.keycode = code;
  e.xkey.same_screen = True;
  XSendEvent(display, window, True, press ? KeyPressMask : KeyReleaseMask, &e);
  XSync(display, False);
  return true;
}

bool FocusXWindow(unsigned long window) {
  Connection display;
  if (!display) return false;
  XSetInputFocus(display, window ? window : None, RevertToNone, CurrentTime);
  XSync(display, False);
  return true;
}

bool CaptureXWindowPixels(unsigned long window, int *width, int *height,
                          std::vector<uint32_t> *pixels) {
  Connection display;
  XWindowAttributes attributes;
  if (!display || !window || !Viewable(display, window, &attributes)) return false;
  XImage *image = XGetImage(display, window, 0, 0, (unsigned)attributes.width,
                            (unsigned)attributes.height, AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  *width = attributes.width;
  *height = attributes.height;
  pixels->resize((size_t)*width * (size_t)*height);
  for (int y = 0; y < *height; ++y)
    for (int x = 0; x < *width; ++x)
      (*pixels)[(size_t)y * (size_t)*width + (size_t)x] = (uint32_t)XGetPixel(image, x, y) & 0xFFFFFF;
  XDestroyImage(image);
  return true;
}
