#!/usr/bin/python3
"""Checks the Windows release archive: the two programs (the month's and the
year's), each without debug sections and with its version resource, the French guide with its byte-order mark and
CR LF line ends, the README and the example month.

    check-windows-archive.py build/windows-release/resume-mois-<version>-windows-x86_64.zip
"""
import re
import struct
import sys
import zipfile


def fail(message):
    sys.exit("windows archive: " + message)


def sections(exe):
    """The names and raw bytes of the sections of a PE image."""
    pe = struct.unpack_from("<I", exe, 0x3C)[0]
    if exe[pe:pe + 4] != b"PE\0\0":
        fail("resume-mois.exe is not a PE image")
    count = struct.unpack_from("<H", exe, pe + 6)[0]
    optional_size = struct.unpack_from("<H", exe, pe + 20)[0]
    table = pe + 24 + optional_size
    found = {}
    for i in range(count):
        header = table + 40 * i
        name = exe[header:header + 8].rstrip(b"\0").decode("latin-1")
        raw_size, raw_offset = struct.unpack_from("<II", exe, header + 16)
        found[name] = exe[raw_offset:raw_offset + raw_size]
    return found


def version_string(resource, key):
    """The value of a String entry of the version resource (UTF-16LE)."""
    encoded = (key + "\0").encode("utf-16-le")
    at = resource.find(encoded)
    if at < 0:
        fail("version resource without " + key)
    at += len(encoded)
    while at % 4 and resource[at:at + 2] == b"\0\0":  # padding to 32 bits
        at += 2
    end = at
    while resource[end:end + 2] != b"\0\0":
        end += 2
    return resource[at:end].decode("utf-16-le")


def check_program(program, exe, version):
    """Fails unless `exe` is the stripped program with its version resource;
    gives what it found."""
    found = sections(exe)
    # Long section names, such as those of debug sections, are stored as "/<offset>".
    debug = [name for name in found if name.startswith((".debug", "/"))]
    if debug:
        fail(program + ".exe carries debug sections: " + " ".join(debug))
    if ".rsrc" not in found:
        fail(program + ".exe has no resources")
    resource = found[".rsrc"]
    if "VS_VERSION_INFO".encode("utf-16-le") not in resource:
        fail(program + ".exe has no version resource")
    expected = {
        "ProductName": program,
        "ProductVersion": version,
        "FileVersion": version,
        "OriginalFilename": program + ".exe",
    }
    for key, value in expected.items():
        got = version_string(resource, key)
        if got != value:
            fail("%s of %s.exe is %r, not %r" % (key, program, got, value))
    description = version_string(resource, "FileDescription")
    wanted = "Résumé annuel" if program == "resume-annee" else "Résumé mensuel"
    if wanted not in description:
        fail("FileDescription %r of %s.exe is not its French description" % (description, program))
    return "%s.exe of %d bytes, %s" % (program, len(exe), description)


def main(path):
    match = re.search(r"resume-mois-([0-9.]+)-windows-x86_64\.zip$", path)
    if not match:
        fail("unexpected archive name " + path)
    version = match.group(1)
    top = "resume-mois-%s-windows-x86_64/" % version
    programs = ("resume-mois", "resume-annee")
    with zipfile.ZipFile(path) as archive:
        names = set(archive.namelist())
        for member in ("resume-mois.exe", "resume-annee.exe", "LISEZMOI.txt", "README.md",
                       "examples/WLL_2024-05.txt", "examples/Resume-Mois_2024-05.csv"):
            if top + member not in names:
                fail("no " + member + " in " + path)
        exes = {program: archive.read(top + program + ".exe") for program in programs}
        guide = archive.read(top + "LISEZMOI.txt")

    seen = [check_program(program, exes[program], version) for program in programs]

    if not guide.startswith(b"\xef\xbb\xbf"):
        fail("LISEZMOI.txt does not start with a UTF-8 byte-order mark")
    text = guide[3:].decode("utf-8")  # fails on invalid UTF-8
    if text.count("\n") == 0 or text.count("\n") != text.count("\r\n") or \
            text.count("\r") != text.count("\r\n") or not text.endswith("\r\n"):
        fail("LISEZMOI.txt does not end every line with CR LF")
    for needed in ("DONNER LE MOIS DES RELEVES", "Fichier introuvable",
                   "Erreur de lecture du fichier", "UTF-8", "resume-annee", "Resume-Annee_"):
        if needed not in text:
            fail("LISEZMOI.txt does not mention " + needed)
    print("windows archive: %s: version %s, without debug sections: %s; "
          "LISEZMOI.txt with BOM and CR LF" % (path, version, "; ".join(seen)))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
