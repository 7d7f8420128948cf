#!/usr/bin/python3
# Drives the program on Qt's vnc platform, where every window draws without a window manager.
# Start it with QT_QPA_PLATFORM=vnc:size=1400x900:port=5999, then:
#   vnc-drive.py 5999 shot OUT.png | click X Y | dclick X Y | rclick X Y | key Return ctrl+s | type TEXT
# Typed text is Latin only: the vnc platform maps no Cyrillic key symbols.
import socket, struct, sys, time
from PIL import Image
KEYS = {'Return': 0xff0d, 'Tab': 0xff09, 'Escape': 0xff1b, 'BackSpace': 0xff08, 'Down': 0xff54, 'Up': 0xff52,
        'Left': 0xff51, 'Right': 0xff53, 'Delete': 0xffff, 'F2': 0xffbf, 'F5': 0xffc2, 'ctrl': 0xffe3, 'alt': 0xffe9,
        'shift': 0xffe1, 'space': 0x20, 'Home': 0xff50, 'End': 0xff57}
def rx(s, n):
    b = b''
    while len(b) < n:
        c = s.recv(n - len(b))
        if not c: raise EOFError
        b += c
    return b
def connect(port):
    s = socket.create_connection(('127.0.0.1', port))
    ver = rx(s, 12)
    s.sendall(b'RFB 003.003\n')
    sec = struct.unpack('>I', rx(s, 4))[0]
    if sec != 1: raise SystemExit('security %d' % sec)
    s.sendall(b'\x01')
    w, h = struct.unpack('>HH', rx(s, 4)); rx(s, 16)
    n = struct.unpack('>I', rx(s, 4))[0]; rx(s, n)
    s.sendall(struct.pack('>BxxxBBBBHHHBBBxxx', 0, 32, 24, 0, 1, 255, 255, 255, 16, 8, 0))
    s.sendall(struct.pack('>BxHi', 2, 1, 0))
    return s, w, h
def shot(s, w, h, out):
    s.sendall(struct.pack('>BBHHHH', 3, 0, 0, 0, w, h))
    img = Image.new('RGB', (w, h))
    got = 0
    while got < w * h:
        t = rx(s, 1)[0]
        if t != 0:
            if t == 2: continue
            if t == 3: n = struct.unpack('>xxxI', rx(s, 7))[0]; rx(s, n); continue
            if t == 1: rx(s, 5); n = struct.unpack('>H', rx(s, 2))[0]; rx(s, 6 * n); continue
            raise SystemExit('message %d' % t)
        nr = struct.unpack('>xH', rx(s, 3))[0]
        for _ in range(nr):
            x, y, rw, rh, enc = struct.unpack('>HHHHi', rx(s, 12))
            data = rx(s, rw * rh * 4)
            part = Image.frombuffer('RGBX', (rw, rh), data, 'raw', 'BGRX', 0, 1).convert('RGB')
            img.paste(part, (x, y)); got += rw * rh
    img.save(out)
def ptr(s, mask, x, y): s.sendall(struct.pack('>BBHH', 5, mask, x, y))
def key(s, k, down): s.sendall(struct.pack('>BBxxI', 4, 1 if down else 0, k))
def sym(ch):
    o = ord(ch)
    return o if o < 0x100 else 0x1000000 + o
port = int(sys.argv[1]); cmd = sys.argv[2]; a = sys.argv[3:]
s, w, h = connect(port)
if cmd == 'shot': shot(s, w, h, a[0])
elif cmd in ('click', 'dclick', 'rclick'):
    x, y = int(a[0]), int(a[1]); b = 4 if cmd == 'rclick' else 1
    ptr(s, 0, x, y); time.sleep(0.05)
    for _ in range(2 if cmd == 'dclick' else 1):
        ptr(s, b, x, y); time.sleep(0.05); ptr(s, 0, x, y); time.sleep(0.08)
elif cmd == 'key':
    for combo in a:
        ks = [KEYS.get(p, sym(p) if len(p) == 1 else None) for p in combo.split('+')]
        for k in ks: key(s, k, True); time.sleep(0.02)
        for k in reversed(ks): key(s, k, False); time.sleep(0.02)
        time.sleep(0.1)
elif cmd == 'type':
    for ch in ' '.join(a):
        key(s, sym(ch), True); key(s, sym(ch), False); time.sleep(0.03)
time.sleep(0.2); s.close()
