#!/usr/bin/python3
"""Reads an e-mail message with Python's own parser and prints what a test checks as JSON:
the decoded headers (each name with its list of values) and the part tree depth first,
each part with its content type, charset, transfer encoding, disposition, file name,
description and decoded content in hex."""
import email
import email.policy
import json
import sys


def part_info(part, depth):
    info = {
        'depth': depth,
        'type': part.get_content_type(),
        'charset': part.get_content_charset() or '',
        'encoding': str(part.get('Content-Transfer-Encoding', '')),
        'disposition': part.get_content_disposition() or '',
        'filename': part.get_filename() or '',
        'description': str(part.get('Content-Description', '')),
    }
    if not part.is_multipart():
        info['content'] = (part.get_payload(decode=True) or b'').hex()
    return info


def walk(part, depth, out):
    out.append(part_info(part, depth))
    if part.is_multipart():
        for sub in part.get_payload():
            walk(sub, depth + 1, out)


def main():
    with open(sys.argv[1], 'rb') as f:
        message = email.message_from_binary_file(f, policy=email.policy.default)
    headers = {}
    for name, value in message.items():
        headers.setdefault(name, []).append(str(value))
    addresses = {}
    for name in ('From', 'To'):
        values = []
        for header in message.get_all(name, []):
            for address in header.addresses:
                values.append({'name': address.display_name, 'address': address.addr_spec})
        addresses[name] = values
    parts = []
    walk(message, 0, parts)
    json.dump({'headers': headers, 'addresses': addresses, 'parts': parts}, sys.stdout, ensure_ascii=False)


if __name__ == '__main__':
    main()
