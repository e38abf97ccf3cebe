// Window read-back from the X server for the SDL host test.
#include "x11_capture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

namespace {

// Finds a window by its title in the X server's window tree, then reads its pixels or sends it
// pointer moves and button events. The search goes depth first from the root and stops at the
// first exact match, 0 when there is none. XPointerMover keeps its connection and window from Open
// to Close; the free functions connect anew on each call.
Window FindByTitle(Display *display, Window window, const char *title) {
  char *name = nullptr;
  if (XFetchName(display, window, &name) && name) {
    bool same = strcmp(name, title) == 0;
    XFree(name);
    if (same) return window;
  }
  Window root, parent, *children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count && !found; ++i)
      found = FindByTitle(display, children[i], title);
    if (children) XFree(children);
  }
  return found;
}

}  // namespace

bool CaptureXWindow(const char *title, int width, int height, std::vector<uint32_t> *pixels) {
  Display *display = XOpenDisplay(nullptr);
  if (!display) return false;
  bool ok = false;
  Window window = FindByTitle(display, DefaultRootWindow(display), title);
  XWindowAttributes attributes;
  // XGetImage on a window that is not viewable is an X error, which ends the program under Xlib's
  // default handler, so the state and size are checked first. A larger window passes.
  if (window && XGetWindowAttributes(display, window, &attributes) &&
      attributes.map_state == IsViewable && attributes.width >= width &&
      attributes.height >= height) {
    if (XImage *image = XGetImage(display, window, 0, 0, (unsigned)width, (unsigned)height,
                                  AllPlanes, ZPixmap)) {
      pixels->resize((size_t)width * height);
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
          (*pixels)[(size_t)y * width + x] = (uint32_t)XGetPixel(image, x, y) & 0xFFFFFF;
      XDestroyImage(image);
      ok = true;
    }
  }
  XCloseDisplay(display);
  return ok;
}

bool MovePointerInXWindow(const char *title, int x, int y) {
  XPointerMover mover;
  if (!mover.Open(title)) return false;
  mover.MoveTo(x, y);
  return true;
}

bool XPointerMover::Open(const char *title) {
  // Opening again must not leak the earlier connection; after a failed Open the mover stays closed
  // and MoveTo does nothing.
  Close();
  Display *display = XOpenDisplay(nullptr);
  if (!display) return false;
  m_Window = FindByTitle(display, DefaultRootWindow(display), title);
  if (!m_Window) {
    XCloseDisplay(display);
    return false;
  }
  m_Display = display;
  return true;
}

void XPointerMover::Close() {
  if (m_Display) XCloseDisplay(static_cast<Display *>(m_Display));
  m_Display = nullptr;
  m_Window = 0;
}

void XPointerMover::MoveTo(int x, int y) {
  Display *display = static_cast<Display *>(m_Display);
  if (!display) return;
  // With no source window the move is unconditional, and x and y count from the destination
  // window's origin.
  XWarpPointer(display, 0, m_Window, 0, 0, 0, 0, x, y);
  XSync(display, False);
}

bool ButtonInXWindowAt(unsigned long window, int x, int y, bool press) {
  Display *display = XOpenDisplay(nullptr);
  if (!display) return false;
  if (window) {
    int type = press ? ButtonPress : ButtonRelease;
    XEvent e;
    memset(&e, 0, sizeof(e));
    e.xbutton.type = type;
    e.xbutton.display = display;
    e.xbutton.window = window;
    e.xbutton.root = DefaultRootWindow(display);
    e.xbutton.x = x;
    e.xbutton.y = y;
    e.xbutton.button = Button1;
    e.xbutton.same_screen = True;
    // The state field tells the buttons held just before the event: none for a press, the left one
    // for its release.
    e.xbutton.state = press ? 0 : Button1Mask;
    XSendEvent(display, window, True, press ? ButtonPressMask : ButtonReleaseMask, &e);
    XSync(display, False);
  }
  XCloseDisplay(display);
  return window != 0;
}

bool ButtonInXWindow(const char *title, int x, int y, bool press) {
  Display *display = XOpenDisplay(nullptr);
  if (!display) return false;
  Window window = FindByTitle(display, DefaultRootWindow(display), title);
  // The identifier belongs to the server, not to this connection, so it still holds on the next
  // one; 0 makes the call below return false.
  XCloseDisplay(display);
  return ButtonInXWindowAt(window, x, y, press);
}

bool ClickInXWindow(const char *title, int x, int y) {
  return ButtonInXWindow(title, x, y, true) && ButtonInXWindow(title, x, y, false);
}
