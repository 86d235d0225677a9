#!/usr/bin/env python3
"""Validates every record in a folder against doc/record.schema.json.

  check-records.py SCHEMA FOLDER

Fails when the folder holds no record: the suites that make them did not run.
"""
import json
import pathlib
import sys

import jsonschema


def main():
    schema_path, folder = sys.argv[1], pathlib.Path(sys.argv[2])
    schema = json.loads(pathlib.Path(schema_path).read_text(encoding="utf-8"))
    validator_class = jsonschema.validators.validator_for(schema)
    validator_class.check_schema(schema)
    validator = validator_class(schema)
    records = sorted(folder.rglob("*.json")) if folder.is_dir() else []
    if not records:
        print(f"no records in {folder}", file=sys.stderr)
        return 1
    failed = 0
    kinds = {}
    for path in records:
        record = json.loads(path.read_text(encoding="utf-8"))
        errors = list(validator.iter_errors(record))
        for error in errors:
            print(f"{path}: {error.json_path}: {error.message}", file=sys.stderr)
        failed += bool(errors)
        kinds[record.get("record")] = kinds.get(record.get("record"), 0) + 1
    print(f"{len(records)} records checked ({kinds}), {failed} not valid")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
