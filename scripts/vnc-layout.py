#!/usr/bin/python3
"""Set a multi-screen layout on a VNC server through RFB SetDesktopSize.

Usage: vnc-layout.py SOCKET WIDTHxHEIGHT X,Y,W,H [X,Y,W,H ...]

Connects to the server's unix socket (security type None), sends one
SetDesktopSize message (ExtendedDesktopSize extension) and waits until the
server confirms it. Exits 0 only when the server reports success and the
layout it echoes back is the one asked for.
"""

import argparse
import socket
import struct
import sys
import time

ENC_RAW = 0
ENC_DESKTOP_SIZE = -223
ENC_LAST_RECT = -224
ENC_EXTENDED_DESKTOP_SIZE = -308

MSG_SET_ENCODINGS = 2
MSG_FB_UPDATE_REQUEST = 3
MSG_SET_DESKTOP_SIZE = 251

SRV_FB_UPDATE = 0
SRV_COLOUR_MAP = 1
SRV_BELL = 2
SRV_CUT_TEXT = 3

REASON_CLIENT = 1
RESULTS = {
    0: "no error",
    1: "resize is administratively prohibited",
    2: "out of resources",
    3: "invalid screen layout",
}


class RfbError(Exception):
    pass


class Connection:
    def __init__(self, path, deadline):
        self.deadline = deadline
        self.sock = self._connect(path)
        self.bytes_per_pixel = 4
        self.width = 0
        self.height = 0

    def _connect(self, path):
        # The listener may not exist yet right after the X server answers.
        while True:
            sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                sock.settimeout(max(0.1, self.deadline - time.monotonic()))
                sock.connect(path)
                return sock
            except (FileNotFoundError, ConnectionRefusedError):
                sock.close()
                if time.monotonic() >= self.deadline:
                    raise RfbError(f"cannot connect to {path}") from None
                time.sleep(0.1)

    def _remaining(self):
        left = self.deadline - time.monotonic()
        if left <= 0:
            raise RfbError("timed out waiting for the VNC server")
        return left

    def recv_exact(self, count):
        chunks = []
        while count > 0:
            self.sock.settimeout(self._remaining())
            try:
                chunk = self.sock.recv(min(count, 1 << 20))
            except socket.timeout:
                raise RfbError("timed out waiting for the VNC server") from None
            if not chunk:
                raise RfbError("the VNC server closed the connection")
            chunks.append(chunk)
            count -= len(chunk)
        return b"".join(chunks)

    def recv_struct(self, fmt):
        return struct.unpack(fmt, self.recv_exact(struct.calcsize(fmt)))

    def send(self, data):
        self.sock.settimeout(self._remaining())
        self.sock.sendall(data)

    def handshake(self):
        version = self.recv_exact(12)
        if not version.startswith(b"RFB 003."):
            raise RfbError(f"unexpected protocol version {version!r}")
        self.send(b"RFB 003.008\n")
        (count,) = self.recv_struct("!B")
        if count == 0:
            (length,) = self.recv_struct("!I")
            reason = self.recv_exact(length).decode(errors="replace")
            raise RfbError(f"server refused the connection: {reason}")
        types = self.recv_exact(count)
        if 1 not in types:
            raise RfbError(f"server does not offer security type None: {list(types)}")
        self.send(struct.pack("!B", 1))
        (result,) = self.recv_struct("!I")
        if result != 0:
            raise RfbError("security handshake failed")
        self.send(struct.pack("!B", 1))  # shared: never disconnect other clients
        self.width, self.height = self.recv_struct("!HH")
        pixel_format = self.recv_exact(16)
        self.bytes_per_pixel = max(1, pixel_format[0] // 8)
        (name_length,) = self.recv_struct("!I")
        self.recv_exact(name_length)

    def set_encodings(self, encodings):
        self.send(struct.pack("!BxH", MSG_SET_ENCODINGS, len(encodings))
                  + b"".join(struct.pack("!i", e) for e in encodings))

    def request_update(self, incremental):
        self.send(struct.pack("!BBHHHH", MSG_FB_UPDATE_REQUEST,
                              1 if incremental else 0, 0, 0, 1, 1))

    def set_desktop_size(self, width, height, screens):
        message = struct.pack("!BxHHBx", MSG_SET_DESKTOP_SIZE, width, height,
                              len(screens))
        for screen_id, (x, y, w, h) in screens:
            message += struct.pack("!IHHHHI", screen_id, x, y, w, h, 0)
        self.send(message)

    def read_update(self):
        """Reads server messages up to the next framebuffer update; returns
        its ExtendedDesktopSize rects as (reason, result, w, h, screens)."""
        while True:
            (kind,) = self.recv_struct("!B")
            if kind == SRV_FB_UPDATE:
                return self._read_update()
            self._skip_message(kind)

    def _skip_message(self, kind):
        if kind == SRV_COLOUR_MAP:
            _first, count = self.recv_struct("!xHH")
            self.recv_exact(6 * count)
        elif kind == SRV_BELL:
            pass
        elif kind == SRV_CUT_TEXT:
            (length,) = self.recv_struct("!xxxI")
            self.recv_exact(length)
        else:
            raise RfbError(f"unexpected server message type {kind}")

    def _read_update(self):
        (count,) = self.recv_struct("!xH")
        found = []
        for _ in range(count):
            x, y, w, h, encoding = self.recv_struct("!HHHHi")
            if encoding == ENC_RAW:
                self.recv_exact(w * h * self.bytes_per_pixel)
            elif encoding == ENC_EXTENDED_DESKTOP_SIZE:
                (screen_count,) = self.recv_struct("!Bxxx")
                screens = []
                for _ in range(screen_count):
                    screen_id, sx, sy, sw, sh, _flags = self.recv_struct("!IHHHHI")
                    screens.append((screen_id, (sx, sy, sw, sh)))
                found.append((x, y, w, h, screens))
                self.width, self.height = w, h
            elif encoding == ENC_DESKTOP_SIZE:
                self.width, self.height = w, h
            elif encoding == ENC_LAST_RECT:
                break
            else:
                raise RfbError(f"unexpected encoding {encoding} in an update")
        return found


def parse_size(text):
    try:
        width, height = (int(v) for v in text.lower().split("x"))
    except ValueError:
        raise argparse.ArgumentTypeError(f"expected WIDTHxHEIGHT, got {text!r}")
    return width, height


def parse_screen(text):
    try:
        values = tuple(int(v) for v in text.split(","))
    except ValueError:
        values = ()
    if len(values) != 4 or values[2] <= 0 or values[3] <= 0 or min(values) < 0:
        raise argparse.ArgumentTypeError(f"expected X,Y,W,H, got {text!r}")
    return values


def describe(screens):
    return " ".join(f"{w}x{h}+{x}+{y}" for _, (x, y, w, h) in screens)


def apply_layout(path, size, rects, timeout):
    conn = Connection(path, time.monotonic() + timeout)
    conn.handshake()
    conn.set_encodings([ENC_RAW, ENC_EXTENDED_DESKTOP_SIZE])
    conn.request_update(incremental=False)

    # The first update carries the current layout; reuse its first screen id
    # so the server keeps its first output for our first screen.
    current = conn.read_update()
    first_id = current[-1][4][0][0] if current and current[-1][4] else 0
    ids = [first_id] + [i for i in range(1, 256) if i != first_id]
    screens = list(zip(ids, rects))

    conn.set_desktop_size(size[0], size[1], screens)
    conn.request_update(incremental=True)
    while True:
        for reason, result, width, height, echoed in conn.read_update():
            if reason != REASON_CLIENT:
                continue
            if result != 0:
                raise RfbError("server rejected the layout: "
                               + RESULTS.get(result, f"code {result}"))
            got = sorted(r for _, r in echoed)
            if (width, height) != size or got != sorted(rects):
                raise RfbError(f"server applied {width}x{height} "
                               f"[{describe(echoed)}], not the layout asked for")
            return width, height, echoed
        conn.request_update(incremental=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("socket")
    parser.add_argument("size", type=parse_size)
    parser.add_argument("screens", type=parse_screen, nargs="+")
    parser.add_argument("--timeout", type=float, default=30.0)
    args = parser.parse_args()
    try:
        width, height, screens = apply_layout(args.socket, args.size,
                                              args.screens, args.timeout)
    except (RfbError, OSError) as error:
        print(f"vnc-layout: {error}", file=sys.stderr)
        return 1
    print(f"vnc-layout: {width}x{height} [{describe(screens)}]")
    return 0


if __name__ == "__main__":
    sys.exit(main())
