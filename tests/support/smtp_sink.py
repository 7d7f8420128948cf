#!/usr/bin/python3
"""An SMTP sink on 127.0.0.1 for tests.

Saves every message it accepts into FOLDER as N.eml (the data as received) and N.rcpt
(the envelope recipients, one a line), N counting from 1; N.from holds the envelope
sender, N.helo the name the client gave in its greeting. Recipients named with --refuse are refused with 550; AUTH is accepted without
TLS (any login but those named with --refuse-login), the logins kept in auth.log. With --delay the answer to DATA waits that
many seconds after the files are written, so a test can act while a message is in hand. With
--drop-at-data the connection is cut when a message's data has come, and nothing is kept.
--utf8 offer announces SMTPUTF8 (addresses and headers in UTF-8 taken); --utf8 lenient takes
UTF-8 in commands without announcing it, as some servers do; without it the server is strict
(ASCII commands only). Every address a client gives in MAIL or RCPT is appended to
commands.log ("MAIL addr" / "RCPT addr", the options after it), whether taken or not.
Prints the port it listens on, then serves until its standard input closes.
"""
import argparse
import asyncio
import os
import socket
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult


class QuietUtf8(SMTP):
    """Takes UTF-8 in commands but does not announce SMTPUTF8."""
    async def push(self, status):
        if status.strip().upper() == '250-SMTPUTF8':
            return
        await super().push(status)


class SinkController(Controller):
    def __init__(self, *args, quiet_utf8=False, **kwargs):
        self.quiet_utf8 = quiet_utf8
        super().__init__(*args, **kwargs)

    def factory(self):
        if self.quiet_utf8:
            return QuietUtf8(self.handler, **self.SMTP_kwargs)
        return super().factory()


class Sink:
    def __init__(self, folder, refused, delay, drop=False):
        self.folder = folder
        self.refused = {r.lower() for r in refused}
        self.delay = delay
        self.drop = drop
        self.count = 0

    def note(self, line):
        with open(os.path.join(self.folder, 'commands.log'), 'a', encoding='utf-8', errors='surrogateescape') as f:
            f.write(line + '\n')

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        self.note(' '.join(['MAIL', address] + list(mail_options)))
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return '250 OK'

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        self.note(' '.join(['RCPT', address] + list(rcpt_options)))
        if address.lower() in self.refused:
            return '550 5.1.1 <%s>: Recipient address rejected' % address
        envelope.rcpt_tos.append(address)
        return '250 OK'

    async def handle_DATA(self, server, session, envelope):
        if self.drop:
            # A connection that breaks while the message goes: no answer to the data.
            server.transport.abort()
            return '451 4.3.0 connection dropped'
        self.count += 1
        base = os.path.join(self.folder, str(self.count))
        with open(base + '.eml.part', 'wb') as f:
            f.write(envelope.original_content or envelope.content)
        with open(base + '.rcpt', 'w', encoding='utf-8', errors='surrogateescape') as f:
            f.write(''.join(r + '\n' for r in envelope.rcpt_tos))
        with open(base + '.from', 'w', encoding='utf-8', errors='surrogateescape') as f:
            f.write(envelope.mail_from + '\n')
        with open(base + '.helo', 'w') as f:
            f.write((session.host_name or '') + '\n')
        os.replace(base + '.eml.part', base + '.eml')
        if self.delay:
            await asyncio.sleep(self.delay)
        return '250 Message accepted for delivery'


def authenticator(folder, refused_logins):
    def check(server, session, envelope, mechanism, auth_data):
        login = (getattr(auth_data, 'login', b'') or b'').decode('utf-8', 'replace')
        with open(os.path.join(folder, 'auth.log'), 'a') as f:
            f.write('%s %s\n' % (mechanism, login))
        # Not handled: aiosmtpd then answers a refused login with 535 itself.
        return AuthResult(success=login not in refused_logins, handled=False)
    return check


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('folder')
    parser.add_argument('--refuse', action='append', default=[])
    parser.add_argument('--delay', type=float, default=0)
    parser.add_argument('--refuse-login', action='append', default=[])
    parser.add_argument('--drop-at-data', action='store_true')
    parser.add_argument('--utf8', choices=['offer', 'lenient'])
    args = parser.parse_args()
    probe = socket.socket()
    probe.bind(('127.0.0.1', 0))
    port = probe.getsockname()[1]
    probe.close()
    controller = SinkController(Sink(args.folder, args.refuse, args.delay, args.drop_at_data), hostname='127.0.0.1',
                                port=port, auth_require_tls=False,
                                authenticator=authenticator(args.folder, set(args.refuse_login)), decode_data=False,
                                enable_SMTPUTF8=args.utf8 is not None, quiet_utf8=args.utf8 == 'lenient')
    controller.start()
    print(port, flush=True)
    sys.stdin.read()
    controller.stop()


if __name__ == '__main__':
    main()
