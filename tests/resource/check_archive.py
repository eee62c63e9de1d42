"""Reads the definition archive with Python's zipfile, which takes sizes from
the central directory: the entries and their order, good CRC-32s, the
manifest as JSON, and the document extracted byte for byte."""
import json
import sys
import zipfile

archive, document = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(archive) as z:
    names = z.namelist()
    assert names == ["quilixdata/manifest.json", "quilixdata/", "quilixdata/opencvData.xml"], names
    bad = z.testzip()
    assert bad is None, f"bad CRC-32 in {bad}"
    assert z.getinfo("quilixdata/").is_dir()
    manifest_bytes = z.read("quilixdata/manifest.json")
    assert len(manifest_bytes) == 528 and manifest_bytes.endswith(b"\n"), len(manifest_bytes)
    manifest = json.loads(manifest_bytes.decode("ascii"))
    for definition in (manifest["QUILIX.definition"], manifest["kx"]["vorn"]["definition"]):
        assert "quilixdata/" + definition == names[2], definition
    with open(document, "rb") as f:
        assert z.read(names[2]) == f.read(), "document differs"
print("archive ok:", ", ".join(names))
