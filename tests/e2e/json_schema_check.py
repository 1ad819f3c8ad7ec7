#!/usr/bin/env python3
"""Validates documents against the published JSON Schema of -json.

    json_schema_check.py SCHEMA FILE...

Each FILE holds one document (what follows it, such as the webhook's own
lines after a -json run, is ignored). Prints one line per document that
does not validate, with the path of the first error, and exits 1 then.
Uses Debian's python3-jsonschema (draft 2020-12)."""
import json
import sys

from jsonschema import Draft202012Validator


def problems(validator, doc):
    out = []
    for e in sorted(validator.iter_errors(doc), key=lambda e: list(e.absolute_path))[:5]:
        # anyOf hides the real error: show the deepest one of its branches.
        best = e
        while best.context:
            best = max(best.context, key=lambda c: len(c.absolute_path))
        out.append("%s: %s" % ("/".join(map(str, best.absolute_path)) or "(root)", best.message[:200]))
    return out


def main():
    schema = json.load(open(sys.argv[1]))
    Draft202012Validator.check_schema(schema)
    v = Draft202012Validator(schema)
    bad = 0
    for path in sys.argv[2:]:
        text = open(path, encoding="utf-8").read()
        try:
            doc, _ = json.JSONDecoder().raw_decode(text)
        except ValueError as e:
            print("%s: not a JSON document: %s" % (path, e))
            bad += 1
            continue
        for p in problems(v, doc):
            print("%s: %s" % (path, p))
            bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
