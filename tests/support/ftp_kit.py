"""Servers for FTP tests on 127.0.0.1, each printing its port on the first line.

ftp_kit.py ftp HOME            an FTP server (pyftpdlib): user "user", password "pass", home HOME
ftp_kit.py socks4              a SOCKS4 relay (CONNECT only)
ftp_kit.py firewall            an FTP firewall relay: takes "USER user@host:port", logs into
                               host:port as "user" and relays the control connection
"""
import socket
import sys
import threading


def pipe(a, b):
    try:
        while True:
            data = a.recv(65536)
            if not data:
                break
            b.sendall(data)
    except OSError:
        pass
    finally:
        for s in (a, b):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


def relay(a, b):
    threading.Thread(target=pipe, args=(a, b), daemon=True).start()
    threading.Thread(target=pipe, args=(b, a), daemon=True).start()


def listener():
    srv = socket.socket()
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", 0))
    srv.listen(16)
    print(srv.getsockname()[1], flush=True)
    return srv


def recv_exact(s, n):
    data = b""
    while len(data) < n:
        chunk = s.recv(n - len(data))
        if not chunk:
            raise OSError("closed")
        data += chunk
    return data


def socks4_client(c):
    try:
        head = recv_exact(c, 8)
        port = int.from_bytes(head[2:4], "big")
        host = socket.inet_ntoa(head[4:8])
        while recv_exact(c, 1) != b"\0":
            pass
        u = socket.create_connection((host, port))
        c.sendall(b"\0\x5a" + head[2:8])
        relay(c, u)
    except OSError:
        c.close()


def readline(s):
    line = b""
    while not line.endswith(b"\n"):
        ch = s.recv(1)
        if not ch:
            raise OSError("closed")
        line += ch
    return line


def firewall_client(c):
    try:
        c.sendall(b"220 firewall ready\r\n")
        line = readline(c).decode().strip()
        if not line.upper().startswith("USER ") or "@" not in line:
            c.sendall(b"530 USER user@host:port expected\r\n")
            c.close()
            return
        user, target = line[5:].rsplit("@", 1)
        host, _, port = target.partition(":")
        u = socket.create_connection((host, int(port or 21)))
        readline(u)  # the server's greeting
        u.sendall(("USER " + user + "\r\n").encode())
        relay(c, u)
    except OSError:
        c.close()


def serve(handler):
    srv = listener()
    while True:
        c, _ = srv.accept()
        threading.Thread(target=handler, args=(c,), daemon=True).start()


def ftp(home):
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import FTPServer
    import logging
    from pyftpdlib.log import config_logging
    config_logging(level=logging.ERROR)
    auth = DummyAuthorizer()
    auth.add_user("user", "pass", home, perm="elradfmwMT")
    # A user who may read and make folders but delete nothing.
    auth.add_user("reader", "pass", home, perm="elrm")
    handler = FTPHandler
    handler.authorizer = auth
    handler.permit_foreign_addresses = True
    server = FTPServer(("127.0.0.1", 0), handler)
    print(server.socket.getsockname()[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    mode = sys.argv[1]
    if mode == "ftp":
        ftp(sys.argv[2])
    elif mode == "socks4":
        serve(socks4_client)
    elif mode == "firewall":
        serve(firewall_client)
