#!/usr/bin/python3
"""A scripted POP3 server on 127.0.0.1 for tests.

Serves the messages FOLDER/1.eml, 2.eml ... (in number order) to the user and password
given; with --apop its greeting carries a time stamp and APOP is accepted. RETR of the
numbers given with --fail-retr answers -ERR. Every command received is written to
FOLDER/commands.log (PASS and APOP without their secret); the deletions that QUIT made
take effect are written to FOLDER/deleted.log. Prints its port, then serves until its
standard input closes.
"""
import argparse
import hashlib
import os
import socket
import socketserver
import sys
import threading


def load(folder):
    names = sorted((f for f in os.listdir(folder) if f.endswith('.eml')), key=lambda f: int(f[:-4]))
    out = []
    for name in names:
        with open(os.path.join(folder, name), 'rb') as f:
            out.append(f.read())
    return out


class Handler(socketserver.StreamRequestHandler):
    def send(self, line):
        self.wfile.write(line + b'\r\n')

    def log(self, line):
        with open(os.path.join(self.server.folder, 'commands.log'), 'a') as f:
            f.write(line + '\n')

    def handle(self):
        cfg = self.server
        messages = load(cfg.folder)
        stamp = b'<%d.1700000000@pop.test>' % os.getpid()
        self.send(b'+OK POP3 ready ' + stamp if cfg.apop else b'+OK POP3 ready')
        user = None
        authorised = False
        deleted = set()
        while True:
            raw = self.rfile.readline()
            if not raw:
                return
            line = raw.decode('utf-8', 'replace').rstrip('\r\n')
            parts = line.split(' ')
            cmd = parts[0].upper()
            self.log(cmd if cmd in ('PASS', 'APOP') else line)
            if cmd == 'CAPA':
                self.send(b'+OK\r\nUSER\r\nUIDL\r\n.')
            elif cmd == 'USER':
                user = parts[1] if len(parts) > 1 else ''
                self.send(b'+OK')
            elif cmd == 'PASS':
                if user == cfg.user and line[5:] == cfg.password:
                    authorised = True
                    self.send(b'+OK logged in')
                else:
                    self.send(b'-ERR [AUTH] Invalid login or password')
            elif cmd == 'APOP' and cfg.apop:
                digest = hashlib.md5(stamp + cfg.password.encode()).hexdigest()
                if len(parts) == 3 and parts[1] == cfg.user and parts[2] == digest:
                    authorised = True
                    self.send(b'+OK logged in')
                else:
                    self.send(b'-ERR [AUTH] APOP refused')
            elif cmd == 'QUIT':
                if authorised:
                    with open(os.path.join(cfg.folder, 'deleted.log'), 'a') as f:
                        for n in sorted(deleted):
                            f.write('%d\n' % n)
                self.send(b'+OK bye')
                return
            elif not authorised:
                self.send(b'-ERR not logged in')
            elif cmd == 'STAT':
                self.send(b'+OK %d %d' % (len(messages), sum(len(m) for m in messages)))
            elif cmd in ('LIST', 'UIDL'):
                if len(parts) > 1:
                    n = int(parts[1])
                    value = len(messages[n - 1]) if cmd == 'LIST' else 'uid-%d' % n
                    self.send(('+OK %d %s' % (n, value)).encode())
                    continue
                self.send(b'+OK')
                for n, m in enumerate(messages, 1):
                    if n in deleted:
                        continue
                    self.send(b'%d %d' % (n, len(m)) if cmd == 'LIST' else b'%d uid-%d' % (n, n))
                self.send(b'.')
            elif cmd == 'RETR':
                n = int(parts[1])
                if n in cfg.fail_retr or n < 1 or n > len(messages):
                    self.send(b'-ERR message %d is damaged on this server' % n)
                    continue
                self.send(b'+OK %d octets' % len(messages[n - 1]))
                body = messages[n - 1].replace(b'\r\n', b'\n').split(b'\n')
                if body and body[-1] == b'':
                    body = body[:-1]
                for l in body:
                    self.send(b'.' + l if l.startswith(b'.') else l)
                self.send(b'.')
            elif cmd == 'DELE':
                deleted.add(int(parts[1]))
                self.send(b'+OK deleted')
            elif cmd == 'NOOP':
                self.send(b'+OK')
            else:
                self.send(b'-ERR unknown command')


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('folder')
    parser.add_argument('--user', default='user')
    parser.add_argument('--password', default='secret')
    parser.add_argument('--apop', action='store_true')
    parser.add_argument('--fail-retr', type=int, action='append', default=[])
    args = parser.parse_args()
    server = Server(('127.0.0.1', 0), Handler)
    server.folder = args.folder
    server.user = args.user
    server.password = args.password
    server.apop = args.apop
    server.fail_retr = set(args.fail_retr)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(server.server_address[1], flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == '__main__':
    main()
