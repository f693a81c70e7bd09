#!/usr/bin/python3
"""A real SMTP server on 127.0.0.1 for the e-mail tests: Debian's aiosmtpd.

Listens on a free port, plain or with implicit TLS (the listening socket
wrapped in TLS, as an SMTPS server on port 465 does), accepts AUTH LOGIN for
one account only, and keeps every message it accepts in a folder:
N.eml (the message as received, dot-stuffing undone), N.envelope (the
sender on the first line, then one recipient a line), N.subject (the
subject as Python's own MIME reader decodes it) and N.parts/, each
attachment decoded by that reader under its file name. Prints "PORT <n>" once
it listens, and ends when its standard input closes.
"""

import argparse
import asyncio
import email
import email.policy
import os
import ssl
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class KeepMessages:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        stem = os.path.join(self.folder, str(self.count))
        # The envelope first, the message last and by rename: a reader that
        # sees N.eml sees both files whole.
        with open(stem + ".envelope", "w", encoding="utf-8") as out:
            out.write("\n".join([envelope.mail_from] + list(envelope.rcpt_tos)) + "\n")
        parts = stem + ".parts"
        os.makedirs(parts, exist_ok=True)
        message = email.message_from_bytes(envelope.original_content, policy=email.policy.default)
        with open(stem + ".subject", "w", encoding="utf-8") as out:
            out.write(str(message["Subject"] or ""))
        for attachment in message.iter_attachments():
            name = os.path.basename(attachment.get_filename() or "unnamed")
            with open(os.path.join(parts, name), "wb") as out:
                out.write(attachment.get_content())
        with open(stem + ".part", "wb") as out:
            out.write(envelope.original_content)
        os.replace(stem + ".part", stem + ".eml")
        return "250 2.0.0 Ok: kept as " + str(self.count)


def main():
    # aiosmtpd warns about its own use of a deprecated field on every login.
    warnings.simplefilter("ignore", DeprecationWarning)
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--certificate", help="PEM certificate: serve implicit TLS")
    parser.add_argument("--key", help="PEM private key of the certificate")
    args = parser.parse_args()

    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = (mechanism == "LOGIN" and isinstance(auth_data, LoginPassword)
              and auth_data.login == args.user.encode()
              and auth_data.password == args.password.encode())
        # A refused login is answered 535 by the server itself.
        return AuthResult(success=ok, handled=False)

    context = None
    if args.certificate:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.certificate, args.key)

    handler = KeepMessages(args.folder)
    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    # On a plain connection the login must be allowed without STARTTLS; with
    # implicit TLS the session is encrypted from its first byte.
    server = loop.run_until_complete(loop.create_server(
        lambda: SMTP(handler, hostname="mattora.test", auth_require_tls=False,
                     authenticator=authenticate, auth_exclude_mechanism=["PLAIN"],
                     loop=loop),
        host="127.0.0.1", port=0, ssl=context))
    print("PORT", server.sockets[0].getsockname()[1], flush=True)

    # The test holds the other end of standard input: when it closes, the
    # server ends, also when the test dies.
    done = loop.create_future()
    loop.add_reader(sys.stdin.fileno(), lambda: (sys.stdin.buffer.read1(65536) or done.done()
                                                 or done.set_result(None)))
    loop.run_until_complete(done)
    server.close()
    loop.run_until_complete(server.wait_closed())


if __name__ == "__main__":
    main()
