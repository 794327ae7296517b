"""Drives the dev host's display program on the test display, as x_display.cpp does.

Run as: python3 x_display_test.py PATH_OF_x_display.py, with DISPLAY naming the test
display or ORVALIN_TESTENV the test environment whose env.sh names it.
"""

import ctypes
import os
import re
import secrets
import socket
import subprocess
import sys
import time
import unittest

SHAPE_INPUT = 2
SHIFT_L = 0xFFE1
IS_VIEWABLE = 2
WAIT_S = 10


def use_test_display():
    """DISPLAY as scripts/testenv wrote it, where the caller has not set it (as scripts/wine-exec does)."""
    if os.environ.get('DISPLAY'):
        return
    with open(os.path.join(os.environ['ORVALIN_TESTENV'], 'env.sh')) as env:
        for line in env:
            found = re.fullmatch(r'export DISPLAY=(\S+)', line.strip())
            if found:
                os.environ['DISPLAY'] = found.group(1)
                return
    raise RuntimeError('no DISPLAY in the test environment')


def wait_until(condition):
    deadline = time.monotonic() + WAIT_S
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.01)
    return True


class WindowAttributes(ctypes.Structure):
    _fields_ = [('x', ctypes.c_int), ('y', ctypes.c_int), ('width', ctypes.c_int), ('height', ctypes.c_int),
                ('border_width', ctypes.c_int), ('depth', ctypes.c_int), ('visual', ctypes.c_void_p),
                ('root', ctypes.c_ulong), ('window_class', ctypes.c_int), ('bit_gravity', ctypes.c_int),
                ('win_gravity', ctypes.c_int), ('backing_store', ctypes.c_int), ('backing_planes', ctypes.c_ulong),
                ('backing_pixel', ctypes.c_ulong), ('save_under', ctypes.c_int), ('colormap', ctypes.c_ulong),
                ('map_installed', ctypes.c_int), ('map_state', ctypes.c_int), ('all_event_masks', ctypes.c_long),
                ('your_event_mask', ctypes.c_long), ('do_not_propagate_mask', ctypes.c_long),
                ('override_redirect', ctypes.c_int), ('screen', ctypes.c_void_p)]


class Xlib:
    """The test's own connection, to look at what the program did."""

    def __init__(self):
        self.x = ctypes.CDLL('libX11.so.6')
        self.shape = ctypes.CDLL('libXext.so.6')
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XCreateSimpleWindow.restype = ctypes.c_ulong
        self.x.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.shape.XShapeGetRectangles.restype = ctypes.c_void_p
        self.display = ctypes.c_void_p(self.x.XOpenDisplay(None))
        assert self.display, 'no display'
        self.root = ctypes.c_ulong(self.x.XDefaultRootWindow(self.display))

    def window(self, x, y):
        window = self.x.XCreateSimpleWindow(self.display, self.root, x, y, 200, 150, 0, 0, 0)
        self.x.XMapWindow(self.display, ctypes.c_ulong(window))
        self.x.XSync(self.display, 0)
        return window

    def destroy(self, window):
        self.x.XDestroyWindow(self.display, ctypes.c_ulong(window))
        self.x.XSync(self.display, 0)

    def raise_window(self, window):
        self.x.XRaiseWindow(self.display, ctypes.c_ulong(window))
        self.x.XSync(self.display, 0)

    def stacking(self):
        parent, children, count = ctypes.c_ulong(), ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        self.x.XQueryTree(self.display, self.root, ctypes.byref(parent), ctypes.byref(parent),
                          ctypes.byref(children), ctypes.byref(count))
        order = [children[i] for i in range(count.value)]
        if children:
            self.x.XFree(children)
        return order

    def input_rectangles(self, window):
        count, ordering = ctypes.c_int(), ctypes.c_int()
        rectangles = self.shape.XShapeGetRectangles(self.display, ctypes.c_ulong(window), SHAPE_INPUT,
                                                    ctypes.byref(count), ctypes.byref(ordering))
        if rectangles:
            self.x.XFree(ctypes.c_void_p(rectangles))
        return count.value

    def pointer(self):
        root, child = ctypes.c_ulong(), ctypes.c_ulong()
        x, y, wx, wy, mask = ctypes.c_int(), ctypes.c_int(), ctypes.c_int(), ctypes.c_int(), ctypes.c_uint()
        self.x.XQueryPointer(self.display, self.root, ctypes.byref(root), ctypes.byref(child), ctypes.byref(x),
                             ctypes.byref(y), ctypes.byref(wx), ctypes.byref(wy), ctypes.byref(mask))
        return x.value, y.value

    def map_window(self, window):
        self.x.XMapWindow(self.display, ctypes.c_ulong(window))
        self.x.XSync(self.display, 0)

    def viewable(self, window):
        attributes = WindowAttributes()
        self.x.XGetWindowAttributes(self.display, ctypes.c_ulong(window), ctypes.byref(attributes))
        return attributes.map_state == IS_VIEWABLE

    def key_down(self, keysym):
        keys = (ctypes.c_char * 32)()
        self.x.XQueryKeymap(self.display, keys)
        code = self.x.XKeysymToKeycode(self.display, ctypes.c_ulong(keysym))
        return bool(keys[code // 8][0] & (1 << (code % 8)))


class Program:
    """The display program on a loopback connection, started as the dev host starts it."""

    def __init__(self, script):
        listener = socket.create_server(('127.0.0.1', 0))
        token = secrets.token_hex(16)
        port = listener.getsockname()[1]
        with open(script) as source:
            text = source.read()
        self.process = subprocess.Popen([sys.executable, '-c', text, str(port), token])
        listener.settimeout(WAIT_S)
        self.link, _ = listener.accept()
        listener.close()
        self.link.settimeout(WAIT_S)
        self.lines = self.link.makefile('rb')
        assert self.answer() == token

    def tell(self, line):
        self.link.sendall(line.encode() + b'\n')

    def answer(self):
        return self.lines.readline().decode().strip()

    def ask(self, line):
        self.tell(line)
        return self.answer()

    def close(self):
        self.lines.close()
        self.link.close()
        return self.process.wait(WAIT_S)


class DisplayProgram(unittest.TestCase):
    script = None

    def setUp(self):
        self.x = Xlib()
        self.program = Program(self.script)

    def tearDown(self):
        if self.program.process.poll() is None:
            self.program.close()

    def test_answers_the_stacking_and_the_focus(self):
        window = self.x.window(40, 40)
        try:
            self.assertEqual(self.program.ask('stack').split(), [str(w) for w in self.x.stacking()])
            self.assertTrue(self.program.ask('focus').isdigit())
        finally:
            self.x.destroy(window)

    def test_shapes_input_away_and_warps_the_pointer(self):
        window = self.x.window(40, 40)
        try:
            self.assertEqual(self.program.ask(f'shape {window}'), 'done')
            self.assertEqual(self.x.input_rectangles(window), 0)
            self.assertEqual(self.program.ask('warp 123 77'), 'done')
            self.assertEqual(self.x.pointer(), (123, 77))
        finally:
            self.x.destroy(window)

    def test_keeps_the_order_it_was_given_and_a_gone_window_is_no_error(self):
        top, below = self.x.window(40, 40), self.x.window(80, 80)
        try:
            self.program.tell(f'order {top} {below}')
            above = lambda: self.x.stacking().index(top) > self.x.stacking().index(below)
            self.assertTrue(wait_until(above))
            self.x.raise_window(below)
            self.assertTrue(wait_until(above))
            self.x.destroy(below)
            self.assertEqual(self.program.ask('warp 5 5'), 'done')
        finally:
            self.x.destroy(top)

    def test_keeps_windows_off_until_it_maps_them(self):
        window = self.x.window(40, 40)
        try:
            self.assertEqual(self.program.ask(f'off {window}'), 'done')
            self.assertFalse(self.x.viewable(window))
            self.x.map_window(window)
            self.assertTrue(wait_until(lambda: not self.x.viewable(window)))
            self.assertEqual(self.program.ask('off'), 'done')
            self.assertEqual(self.program.ask(f'map {window}'), 'done')
            self.assertTrue(self.x.viewable(window))
        finally:
            self.x.destroy(window)

    def test_lets_go_of_a_key_still_down_when_the_connection_closes(self):
        self.assertEqual(self.program.ask(f'key {SHIFT_L} 1'), 'done')
        self.assertTrue(self.x.key_down(SHIFT_L))
        self.assertEqual(self.program.close(), 0)
        self.assertTrue(wait_until(lambda: not self.x.key_down(SHIFT_L)))


if __name__ == '__main__':
    use_test_display()
    DisplayProgram.script = sys.argv.pop(1)
    unittest.main()
