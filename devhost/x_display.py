"""The dev host's requests to the X display, one line each over a loopback connection.

Run as: python3 x_display.py PORT TOKEN. It connects to 127.0.0.1:PORT, sends TOKEN
first, and then answers these lines:
  shape W     window W gets an empty input shape (no pointer input at all); "done"
  order W...  these windows stay stacked in this order, top first, from now on: whenever
              the X stacking has them otherwise, they are restacked below the first
  stack       the root's children, bottom first
  focus       the window with the keyboard focus (0 for none, 1 for the pointer's root)
  warp X Y    the pointer goes there; "done"
  key S 1|0   the key of keysym S is pressed or let go (XTest); "done"
  off W...    these windows are kept unmapped from now on, and are unmapped; "done"
  map W...    these windows are mapped; "done"
A key still pressed when the connection closes is let go, since the display would keep
it down. Windows that go away are no error. The root's substructure events are read so
that a restack by anyone else is seen, and every batch of events read is followed by
another check of the order and of the windows kept off.
"""

import ctypes
import select
import socket
import sys

SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
SHAPE_SET = 0
SHAPE_INPUT = 2
X_EVENT_SIZE = 256  # bytes, more than any XEvent


class Display:
    def __init__(self):
        self.x = ctypes.CDLL('libX11.so.6')
        self.shape = ctypes.CDLL('libXext.so.6')
        self.test = ctypes.CDLL('libXtst.so.6')
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.display = ctypes.c_void_p(self.x.XOpenDisplay(None))
        if not self.display:
            sys.exit(1)
        # A window that went away meanwhile is no error.
        self.ignore = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
        self.x.XSetErrorHandler(self.ignore)
        self.root = ctypes.c_ulong(self.x.XDefaultRootWindow(self.display))
        self.x.XSelectInput(self.display, self.root, SUBSTRUCTURE_NOTIFY_MASK)
        self.wanted = []
        self.hidden = []
        self.pressed = set()

    def sync(self):
        self.x.XSync(self.display, 0)

    def stacking(self):
        parent, children, count = ctypes.c_ulong(), ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.x.XQueryTree(self.display, self.root, ctypes.byref(parent), ctypes.byref(parent),
                                 ctypes.byref(children), ctypes.byref(count)):
            return []
        order = [children[i] for i in range(count.value)]
        if children:
            self.x.XFree(children)
        return order

    def keep_order(self):
        place = {w: i for i, w in enumerate(self.stacking())}
        present = [w for w in self.wanted if w in place]
        if present != sorted(present, key=lambda w: -place[w]):
            self.x.XRestackWindows(self.display, (ctypes.c_ulong * len(present))(*present), len(present))

    def keep_off(self):
        for window in self.hidden:
            self.x.XUnmapWindow(self.display, ctypes.c_ulong(window))

    def map(self, windows):
        for window in windows:
            self.x.XMapWindow(self.display, ctypes.c_ulong(window))
        self.sync()

    def shape_input_away(self, window):
        self.shape.XShapeCombineRectangles(self.display, ctypes.c_ulong(window), SHAPE_INPUT, 0, 0, None, 0,
                                           SHAPE_SET, 0)
        self.sync()

    def warp(self, x, y):
        self.x.XWarpPointer(self.display, 0, self.root, 0, 0, 0, 0, x, y)
        self.sync()

    def key(self, keysym, down):
        code = self.x.XKeysymToKeycode(self.display, ctypes.c_ulong(keysym))
        self.test.XTestFakeKeyEvent(self.display, code, int(down), 0)
        (self.pressed.add if down else self.pressed.discard)(code)
        self.sync()

    def focus(self):
        focus, revert = ctypes.c_ulong(), ctypes.c_int()
        self.x.XGetInputFocus(self.display, ctypes.byref(focus), ctypes.byref(revert))
        return focus.value

    def drain_events(self):
        """True when events were read: the order is checked again before waiting."""
        if not self.x.XPending(self.display):
            return False
        event = ctypes.create_string_buffer(X_EVENT_SIZE)
        while self.x.XPending(self.display):
            self.x.XNextEvent(self.display, event)
        return True

    def let_go_of_keys(self):
        for code in self.pressed:
            self.test.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.sync()


def handle(display, link, words):
    command = words[0]
    if command == 'shape':
        display.shape_input_away(int(words[1]))
        link.sendall(b'done\n')
    elif command == 'order':
        display.wanted = [int(w) for w in words[1:]]
    elif command == 'warp':
        display.warp(int(words[1]), int(words[2]))
        link.sendall(b'done\n')
    elif command == 'stack':
        link.sendall(' '.join(str(w) for w in display.stacking()).encode() + b'\n')
    elif command == 'key':
        display.key(int(words[1]), int(words[2]) != 0)
        link.sendall(b'done\n')
    elif command == 'off':
        display.hidden = [int(w) for w in words[1:]]
        display.keep_off()
        display.sync()
        link.sendall(b'done\n')
    elif command == 'map':
        display.map(int(w) for w in words[1:])
        link.sendall(b'done\n')
    elif command == 'focus':
        link.sendall(str(display.focus()).encode() + b'\n')


def serve(display, link):
    pending = b''
    while True:
        if display.wanted:
            display.keep_order()
        if display.hidden:
            display.keep_off()
        display.sync()
        if display.drain_events():
            continue
        if link not in select.select([link, display.x.XConnectionNumber(display.display)], [], [])[0]:
            continue
        data = link.recv(65536)
        if not data:
            return
        *lines, pending = (pending + data).split(b'\n')
        for line in lines:
            if line:
                handle(display, link, line.decode().split())


def main():
    link = socket.create_connection(('127.0.0.1', int(sys.argv[1])))
    display = Display()
    link.sendall(sys.argv[2].encode() + b'\n')
    serve(display, link)
    display.let_go_of_keys()


if __name__ == '__main__':
    main()
