#!/usr/bin/env python3
"""Local stand-in for the Tessaly Music Group web server.

Serves the JSON web API below /api/v1/index.php, plain downloads (archives,
theme packages, project files, product images) and a control API below
/__control through which a test switches faults on and reads the request log.
Listens on 127.0.0.1 only.

    python3 tests/server/tqserver.py --port 0 [--state DIR]

prints "READY <port>" once it accepts connections and ends on SIGTERM/SIGINT.
"""

import argparse
import copy
import gzip
import html
import hashlib
import http.server
import io
import json
import os
import random
import re
import secrets
import shutil
import signal
import socket
import struct
import sys
import tarfile
import tempfile
import threading
import time
import urllib.parse
import zipfile
import zlib

API_BASE = "/api/v1/index.php"
CONTROL_BASE = "/__control"
REDIRECT_BASE = "/__redirect"

DEMO_EMAIL = "demo@tessaly.test"
DEMO_PASSWORD = "quillon-demo"
DEMO_USER = {"id": "u-1001", "email": DEMO_EMAIL, "displayName": "Demo Producer"}

PROGRAM_VERSION = "1.0.2"
MAX_REQUEST_BODY = 110 * 1024 * 1024
FILE_CHUNK = 65536

# Codes and sentences by status, as the client's own table has them.
STATUS_ERRORS = {
    400: ("unknown_error", "Something went wrong."),
    401: ("unauthorized", "Your session has expired. Please sign in again."),
    403: ("forbidden", "You don't have permission to do that."),
    404: ("not_found", "The requested resource was not found."),
    409: ("version_conflict", "This data was changed elsewhere. Please retry."),
    423: ("maintenance_mode",
          "Tessaly Music Group is undergoing maintenance. Please try again shortly."),
    429: ("rate_limited", "Too many requests. Please wait a moment and try again."),
    500: ("server_error", "The server encountered an error. Please try again."),
}


def error_for_status(status):
    if status >= 500:
        return STATUS_ERRORS[500]
    return STATUS_ERRORS.get(status, ("unknown_error", "Something went wrong."))


def sha256_hex(data):
    return hashlib.sha256(data).hexdigest()


# ---------------------------------------------------------------------------
# Demo files

FIXED_ZIP_TIME = (2025, 1, 15, 12, 0, 0)
FIXED_TAR_TIME = 1736942400


def make_png(width, height, top, bottom):
    """A valid RGB PNG with a vertical gradient from `top` to `bottom`."""
    rows = []
    for y in range(height):
        t = y / max(height - 1, 1)
        pixel = bytes(int(a + (b - a) * t) for a, b in zip(top, bottom))
        rows.append(b"\x00" + pixel * width)

    def chunk(kind, payload):
        body = kind + payload
        return struct.pack(">I", len(payload)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def make_zdp(title, seed):
    """A DAW project file: "FLhd", 6, format fields, "FLdt", then event data."""
    rng = random.Random(seed)
    events = title.encode("utf-8") + b"\x00" + rng.randbytes(2048)
    return (b"FLhd" + struct.pack("<I", 6) + struct.pack("<hhh", 0, 16, 96)
            + b"FLdt" + struct.pack("<I", len(events)) + events)


def dummy_binary(name, size, seed):
    rng = random.Random(f"{name}:{seed}")
    return b"MZ" + name.encode("utf-8") + b"\x00" + rng.randbytes(max(size - len(name) - 3, 0))


def vst3_bundle(prefix, name, version, size):
    info = {
        "Name": name,
        "Version": version,
        "Factory Info": {"Vendor": "Tessaly Music Group",
                         "URL": "https://tessaly.example", "E-Mail": "support@tessaly.example"},
        "Classes": [{"CID": sha256_hex(name.encode())[:32].upper(), "Category": "Audio Module Class",
                     "Name": name, "Vendor": "Tessaly Music Group", "Version": version}],
    }
    root = f"{prefix}{name}.vst3/Contents/"
    return [
        (root + "Resources/moduleinfo.json", json.dumps(info, indent=2).encode("utf-8")),
        (root + f"x86_64-win/{name}.vst3", dummy_binary(name, size, version)),
    ]


def clap_file(prefix, name, version, size):
    return [(f"{prefix}{name}.clap", dummy_binary(name + " CLAP", size, version))]


def app_folder(prefix, name, version, size):
    return [
        (f"{prefix}{name}/{name}.exe", dummy_binary(name, size, version)),
        (f"{prefix}{name}/Resources/version.txt", f"{name} {version}\r\n".encode("utf-8")),
    ]


def readme(name, version):
    return [("README.txt", f"{name} {version} by Tessaly Music Group.\r\n".encode("utf-8"))]


# The program's update package holds this stand-in under the program's Linux name.
# Started as the updated program, it notes its process id (which the program it
# starts keeps) and its arguments where TQ_STAND_IN_RECORD names a file, puts back
# the program it replaced (kept beside it with ".old" appended) and starts that
# again with the same arguments, so a demo shows a whole self-update and keeps its
# build.
UPDATE_STAND_IN = b"""#!/bin/sh
if [ -n "$TQ_STAND_IN_RECORD" ]; then
    printf '%s\\n' "$$" "$@" > "$TQ_STAND_IN_RECORD"
fi
echo "Tessaly Quillon stand-in: putting the program back and starting it again"
if [ -f "$0.old" ]; then
    cp -p "$0.old" "$0.new" && mv -f "$0.new" "$0" && exec "$0" "$@"
fi
exit 1
"""


def write_zip(path, entries):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in entries:
            info = zipfile.ZipInfo(name, FIXED_ZIP_TIME)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            archive.writestr(info, data)


def write_targz(path, entries):
    # gzip with a fixed time stamp and no name, so the checksum is the same every run
    with open(path, "wb") as raw, gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=0) as gz:
        with tarfile.open(fileobj=gz, mode="w", format=tarfile.USTAR_FORMAT) as archive:
            for name, data in entries:
                info = tarfile.TarInfo(name)
                info.size = len(data)
                info.mtime = FIXED_TAR_TIME
                info.mode = 0o644
                archive.addfile(info, io.BytesIO(data))


def studio_plugin(prefix, name, version, size):
    return [(f"{prefix}{name}.plugin", dummy_binary(name + " Studio", size, version))]


def aax_bundle(prefix, name, version, size):
    return [(f"{prefix}{name}.aaxplugin/Contents/x64/{name}.aaxplugin", dummy_binary(name + " AAX", size, version))]


# Packages served below /files/ for the installer's tests only (not in the catalogue):
# every plug-in kind with a bundle that has no folder here (AAX), and an application
# whose program lies at the top of the archive beside a VST3 bundle.
ENGINE_PACKAGES = {
    "engine-kinds-1.0.0-windows.zip": lambda: (
        vst3_bundle("Engine Kinds/VST3/", "Engine Kinds", "1.0.0", 4000)
        + clap_file("Engine Kinds/CLAP/", "Engine Kinds", "1.0.0", 3000)
        + studio_plugin("Engine Kinds/Studio/", "Engine Kinds", "1.0.0", 2000)
        + aax_bundle("Engine Kinds/AAX/", "Engine Kinds", "1.0.0", 2000) + readme("Engine Kinds", "1.0.0")),
    "engine-kinds-1.0.0-windows.tar.gz": lambda: (
        vst3_bundle("", "Engine Kinds", "1.0.0", 4000) + clap_file("", "Engine Kinds", "1.0.0", 3000)
        + studio_plugin("", "Engine Kinds", "1.0.0", 2000) + aax_bundle("", "Engine Kinds", "1.0.0", 2000)),
    "engine-app-1.0.0-windows.zip": lambda: (
        [("Engine App.exe", dummy_binary("Engine App", 5000, "1.0.0")),
         ("Resources/version.txt", b"Engine App 1.0.0\r\n")]
        + vst3_bundle("", "Engine App", "1.0.0", 3000) + readme("Engine App", "1.0.0")),
}


def write_big_package(path, size):
    """A ZIP holding one VST3 bundle whose binary has size bytes, half of each MiB
    random and half repeated, so it packs about as well as a real plug-in."""
    rng = random.Random(size)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as archive:
        info = zipfile.ZipInfo("Big Bench.vst3/Contents/x86_64-win/Big Bench.vst3", FIXED_ZIP_TIME)
        info.compress_type = zipfile.ZIP_DEFLATED
        info.external_attr = 0o644 << 16
        with archive.open(info, "w", force_zip64=size >= 0x7fffffff) as out:
            left = size
            pattern = bytes(range(256)) * 2048
            while left > 0:
                block = rng.randbytes(512 * 1024) + pattern
                out.write(block[:left])
                left -= len(block)


def write_archive(path, entries):
    if path.endswith(".zip"):
        write_zip(path, entries)
    else:
        write_targz(path, entries)


# Products in the current catalogue form; each release gets its own archive.
PRODUCTS = [
    {
        "id": "aurum-comp", "name": "Aurum Comp", "subtitle": "Vintage bus compressor",
        "description": "Glue for drums and mix bus, modelled on a gold-panel tube compressor.",
        "category": "dynamics", "kind": "plugin", "downloads": 18250, "buildNumber": "140",
        "tags": ["VST3", "CLAP", "COMPRESSOR"], "platforms": ["windows"], "archive": "zip",
        "colours": ((230, 184, 74), (80, 50, 20)),
        "content": lambda name, v: (vst3_bundle("Aurum Comp/VST3/", name, v, 96000)
                                    + clap_file("Aurum Comp/CLAP/", name, v, 64000) + readme(name, v)),
        "releases": [
            ("1.4.0", "2025-03-14", "Sidechain filter and a wider ratio range."),
            ("1.3.2", "2024-11-02", "Fixes a click when bypassing during playback."),
            ("1.2.0", "2024-06-20", "New VINTAGE knee."),
        ],
    },
    {
        "id": "velvet-verb", "name": "Velvet Verb", "subtitle": "Plate and hall reverb",
        "description": "Dense, dark reverb tails that sit behind the mix.",
        "category": "reverb effect", "kind": "plugin", "downloads": 9400, "buildNumber": "210",
        "tags": ["VST3", "REVERB"], "platforms": ["windows"], "archive": "tar.gz",
        "colours": ((163, 76, 255), (20, 10, 40)),
        "content": lambda name, v: vst3_bundle("", name, v, 128000) + readme(name, v),
        "releases": [
            ("2.1.0", "2025-02-01", "Freeze mode and lower CPU use."),
            ("2.0.0", "2024-09-10", "New hall algorithm."),
            ("1.9.0", "2024-03-05", "Pre-delay sync."),
        ],
    },
    {
        "id": "prism-synth", "name": "Prism Synth", "subtitle": "Wavetable synthesizer",
        "description": "Spectral wavetables with a prism of unison voices.",
        "category": "synth", "kind": "plugin", "downloads": 25010, "buildNumber": "301",
        "tags": ["VST3", "CLAP", "INSTRUMENT"], "platforms": ["windows"], "archive": "zip",
        "requiredUpdate": True, "colours": ((61, 255, 168), (10, 40, 30)),
        "content": lambda name, v: (vst3_bundle("", name, v, 160000)
                                    + clap_file("", name, v, 120000) + readme(name, v)),
        "releases": [
            ("3.0.1", "2025-04-02", "Required fix for a crash when loading old presets."),
            ("3.0.0", "2025-03-20", "Prism unison engine."),
        ],
    },
    {
        "id": "grain-drums", "name": "Grain Drums", "subtitle": "Granular drum sampler",
        "description": "Drum kits smeared into clouds of grains.",
        "category": "drum sampler", "downloads": 4120, "buildNumber": "12", "versionPrefix": "v",
        "tags": ["VST3", "DRUMS"], "formats": ["VST3", "AU"], "archive": "zip",
        "colours": ((255, 77, 106), (40, 10, 16)),
        "content": lambda name, v: vst3_bundle("", name, v, 80000),
        "releases": [("1.1.0", "2025-01-22", "Twelve new kits.")],
    },
    {
        "id": "tessaly-studio", "name": "Tessaly Studio", "subtitle": "The Tessaly DAW",
        "description": "Record, arrange and mix in the maker's own DAW.",
        "category": "daw", "kind": "daw", "downloads": 51200, "buildNumber": "5203",
        "tags": ["DAW", "WINDOWS"], "platforms": ["windows"], "archive": "zip",
        "colours": ((240, 189, 82), (25, 20, 29)),
        "content": lambda name, v: app_folder("", name, v, 3 * 1024 * 1024),
        "releases": [
            ("5.2.0", "2025-04-10", "Clip launcher and theme switching."),
            ("5.1.3", "2025-01-08", "Faster project loading."),
        ],
    },
]

# Products in the older list forms: free direct downloads and a web product.
LEGACY_PLUGINS = [
    {
        "id": "quill-meter", "name": "Quill Meter", "was": ["tq-meter"], "category": "meter",
        "subtitle": "Free loudness meter", "description": "LUFS and true-peak metering.",
        "version": "1.0.1", "date": "2024-12-01", "notes": "Short-term loudness history.",
        "downloads": 30400, "tags": ["VST3", "FREE"], "archive": "zip",
        "colours": ((169, 155, 135), (16, 13, 18)),
        "content": lambda name, v: vst3_bundle("", name, v, 48000) + readme(name, v),
    },
]

LEGACY_TOOLS = [
    {
        "id": "quillon-tuner", "name": "Quillon Tuner", "kind": "app", "category": "utility",
        "subtitle": "Free desktop tuner", "description": "A chromatic tuner for the desktop.",
        "version": "2.3.0", "date": "2024-10-18", "notes": "Drop tunings.",
        "downloads": 7800, "tags": ["APP", "FREE"], "archive": "tar.gz",
        "colours": ((244, 234, 215), (73, 53, 28)),
        "content": lambda name, v: app_folder("Quillon Tuner 2.3/bin/", name, v, 64000),
    },
    {
        "id": "cloud-mixer", "name": "Tessaly Cloud Mixer", "kind": "web", "category": "mixing",
        "subtitle": "Mix in the browser", "description": "Shared mix sessions that run in the browser.",
        "version": "", "date": "2025-02-14", "notes": "", "downloads": 1200, "tags": ["WEB"],
        "colours": ((163, 76, 255), (61, 255, 168)),
    },
]

THEMES = [
    {"id": "midnight-gold", "name": "Midnight Gold", "version": "1.0.0",
     "family": "Dark", "mood": "Warm", "colours": ("#050407", "#e6b84a")},
    {"id": "violet-dusk", "name": "Violet Dusk", "version": "1.2.0",
     "family": "Dark", "mood": "Cool", "colours": ("#100d12", "#a34cff")},
]

# Public project files in the catalogue, and the demo account's web storage.
PUBLIC_PROJECTS = [
    {"id": "3f9c2a7be1d04c58", "name": "Night Drive", "description": "Synthwave demo song.",
     "date": "2025-03-01"},
    {"id": "a1b2c3d4e5f60718", "name": "Gold Dust Beat", "description": "Lo-fi beat with Grain Drums.",
     "date": "2025-01-19"},
]

SEED_STORAGE = [
    {"id": "0123456789abcdef", "name": "Late Night Sketch.zdp"},
]

ACCOUNT_HISTORY = [
    {"amount": -80, "label": "Prism Synth expansion"},
    {"amount": 300, "label": "Bought 300 tokens"},
    {"amount": -90, "label": "Velvet Verb plate pack"},
    {"amount": -120, "label": "Grain Drums kits"},
    {"amount": 600, "label": "Bought 600 tokens"},
    {"amount": -70, "label": "Aurum Comp presets"},
    {"amount": 300, "label": "Bought 300 tokens"},
]

TOKEN_PACKS = [
    {"id": "starter-100", "name": "STARTER", "tokens": 100, "price": 4.99},
    {"id": "creator-300", "name": "CREATOR", "tokens": 300, "price": 12.99},
    {"id": "studio-600", "name": "STUDIO", "tokens": 600, "price": 22.5},
    {"id": "label-1500", "name": "LABEL", "tokens": 1500, "price": 49},
    {"id": "gift card/2025", "name": "GIFT CARD", "tokens": 250, "price": 10},
]


class DemoContent:
    """Builds every demo file into the state folder and knows where each one lies."""

    def __init__(self, state_dir):
        self.state_dir = state_dir
        self.dirs = {name: os.path.join(state_dir, name)
                     for name in ("files", "images", "themes", "projects", "storage")}
        for path in self.dirs.values():
            os.makedirs(path, exist_ok=True)
        self.files = {}          # file name below /files/ -> path
        self.archives = {}       # (product id, version) -> file name
        self.images = {}         # image name -> bytes
        self.theme_files = {}    # theme file name -> path
        self.public_projects = {}  # project id -> (sha256, path)
        self.checksums = {}      # path -> sha256 of every file served from the state folder
        self.hub_file = None
        self._build()

    def _add_file(self, name, entries):
        path = os.path.join(self.dirs["files"], name)
        write_archive(path, entries)
        self.files[name] = path
        self._remember_checksum(path)
        return name

    def _build(self):
        for product in PRODUCTS:
            for version, _, _ in product["releases"]:
                name = f"{product['id']}-{version}-windows.{product['archive']}"
                self._add_file(name, product["content"](product["name"], version))
                self.archives[(product["id"], version)] = name
        for item in LEGACY_PLUGINS + LEGACY_TOOLS:
            if "content" in item:
                name = f"{item['id']}-{item['version']}-windows.{item['archive']}"
                self._add_file(name, item["content"](item["name"], item["version"]))
                self.archives[(item["id"], item["version"])] = name
        for name, content in ENGINE_PACKAGES.items():
            self._add_file(name, content())
        self.hub_file = self._add_file(
            "tessaly-quillon-windows.zip",
            [("Tessaly Quillon/Tessaly Quillon", UPDATE_STAND_IN),
             ("Tessaly Quillon/README.txt", b"Tessaly Quillon update package.\r\n")])

        for item in PRODUCTS + LEGACY_PLUGINS + LEGACY_TOOLS:
            top, bottom = item["colours"]
            self._add_image(f"{item['id']}.png", make_png(64, 64, top, bottom))
        self._add_image("avatar.png", make_png(32, 32, (230, 184, 74), (163, 76, 255)))

        for theme in THEMES:
            name = f"{theme['id']}-{theme['version']}.hwtheme"
            text = json.dumps({"name": theme["name"], "version": theme["version"],
                               "author": "Tessaly Music Group", "background": theme["colours"][0],
                               "accent": theme["colours"][1]}, indent=2)
            path = os.path.join(self.dirs["themes"], name)
            with open(path, "wb") as out:
                out.write(text.encode("utf-8"))
            self.theme_files[name] = path
            self._remember_checksum(path)

        for project in PUBLIC_PROJECTS:
            path = os.path.join(self.dirs["projects"], f"{project['id']}.zdp")
            with open(path, "wb") as out:
                out.write(make_zdp(project["name"], project["id"]))
            self.public_projects[project["id"]] = (self._remember_checksum(path), path)

    def add_big_package(self, name, size):
        """Builds a large package below /files/ (benchmarks) and answers its checksum."""
        path = os.path.join(self.dirs["files"], name)
        write_big_package(path, size)
        self.files[name] = path
        return self._remember_checksum(path)

    def _add_image(self, name, data):
        with open(os.path.join(self.dirs["images"], name), "wb") as out:
            out.write(data)
        self.images[name] = data

    def _remember_checksum(self, path):
        digest = hashlib.sha256()
        with open(path, "rb") as src:
            for block in iter(lambda: src.read(1 << 20), b""):
                digest.update(block)
        self.checksums[path] = digest.hexdigest()
        return self.checksums[path]

    def public_project(self, project_id, digest):
        found = self.public_projects.get(project_id)
        return found[1] if found and found[0] == digest else None


# ---------------------------------------------------------------------------
# Switches and shared state

DEFAULT_SWITCHES = {
    "faults": [],
    "rotateRefreshTokens": True,
    "expiresIn": 3600,
    "hubVersion": PROGRAM_VERSION,
    "hubDownload": True,
    "catalogOverride": None,
    "themesOverride": None,
    "wrongChecksum": False,
    "checksumForm": "mismatch",
    "sandbox": False,
    "latestVersion": {},
}

FAULT_KEYS = {"path", "method", "times", "status", "code", "message", "body", "contentType",
              "delayMs", "chunkDelayMs", "chunkSize", "dropAfter", "redirects"}


class ControlError(Exception):
    pass


def validate_fault(rule):
    if not isinstance(rule, dict):
        raise ControlError("each fault is an object")
    unknown = set(rule) - FAULT_KEYS
    if unknown:
        raise ControlError("unknown fault keys: " + ", ".join(sorted(unknown)))
    try:
        re.compile(rule.get("path", ""))
    except re.error as exc:
        raise ControlError(f"bad path pattern: {exc}") from exc
    for key in ("times", "status", "delayMs", "chunkDelayMs", "chunkSize", "dropAfter", "redirects"):
        if key in rule and rule[key] is not None and not isinstance(rule[key], int):
            raise ControlError(f"fault key {key} needs an integer")
    if rule.get("chunkSize") is not None and rule["chunkSize"] < 1:
        raise ControlError("chunkSize must be at least 1")


class ServerState:
    """Everything that changes while the server runs, behind one lock. With a tokens
    file, the tokens issued survive a restart, so a remembered sign-in stays valid."""

    def __init__(self, demo, tokens_file=None):
        self.demo = demo
        self.tokens_file = tokens_file
        self.lock = threading.Lock()
        kept = self._read_tokens()
        self.reset()
        with self.lock:
            self.access_tokens, self.refresh_tokens = kept
            self._save_tokens()

    def reset(self):
        with self.lock:
            self.switches = copy.deepcopy(DEFAULT_SWITCHES)
            self.faults = []            # [{"id", "rule", "remaining"}]
            self.next_fault_id = 1
            self.access_tokens = {}     # token -> (email, expiry in seconds since the epoch)
            self.refresh_tokens = {}    # token -> email
            self._save_tokens()
            self.log = []
            self.storage = {}           # id -> {"id", "name", "sha256", "path", "uploadedAt"}
            self._seed_storage()

    def _read_tokens(self):
        """The tokens kept by an earlier run, without those expired; none when unreadable."""
        try:
            with open(self.tokens_file, encoding="utf-8") as source:
                kept = json.load(source)
            now = time.time()
            access = {t: (e, float(x)) for t, (e, x) in kept["access"].items() if float(x) > now}
            refresh = {t: e for t, e in kept["refresh"].items() if isinstance(e, str)}
            return access, refresh
        except (TypeError, OSError, ValueError, KeyError, AttributeError):
            return {}, {}

    def _save_tokens(self):
        """Writes the tokens through a temporary file only the owner can read; the lock is held."""
        if not self.tokens_file:
            return
        temporary = self.tokens_file + ".tmp"
        fd = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        with os.fdopen(fd, "w", encoding="utf-8") as out:
            json.dump({"access": self.access_tokens, "refresh": self.refresh_tokens}, out)
        os.replace(temporary, self.tokens_file)

    def _seed_storage(self):
        folder = self.demo.dirs["storage"]
        for name in os.listdir(folder):
            os.remove(os.path.join(folder, name))
        for entry in SEED_STORAGE:
            data = make_zdp(entry["name"], entry["id"])
            self._store_project(entry["id"], entry["name"], data, "2025-02-20T18:30:00Z")

    def _store_project(self, project_id, name, data, when):
        path = os.path.join(self.demo.dirs["storage"], f"{project_id}.zdp")
        with open(path, "wb") as out:
            out.write(data)
        entry = {"id": project_id, "name": name, "sha256": sha256_hex(data), "size": len(data),
                 "uploadedAt": when, "path": path}
        self.storage[project_id] = entry
        return entry

    # -- control
    def apply_control(self, changes):
        if not isinstance(changes, dict):
            raise ControlError("the control body must be a JSON object")
        expire_now = changes.pop("expireAccessTokens", False)
        unknown = set(changes) - set(DEFAULT_SWITCHES)
        if unknown:
            raise ControlError("unknown switches: " + ", ".join(sorted(unknown)))
        for key in ("catalogOverride", "themesOverride"):
            if changes.get(key) is not None:
                try:
                    json.loads(changes[key])
                except (TypeError, ValueError) as exc:
                    raise ControlError(f"{key} must be a JSON text: {exc}") from exc
        if "faults" in changes:
            if not isinstance(changes["faults"], list):
                raise ControlError("faults must be a list")
            for rule in changes["faults"]:
                validate_fault(rule)
        if changes.get("checksumForm", "mismatch") not in ("mismatch", "short", "empty"):
            raise ControlError("checksumForm is mismatch, short or empty")
        pins = changes.get("latestVersion", {})
        if not isinstance(pins, dict):
            raise ControlError("latestVersion maps product ids to versions")
        for product_id, version in pins.items():
            product = next((p for p in PRODUCTS if p["id"] == product_id), None)
            if product is None or version not in [r[0] for r in product["releases"]]:
                raise ControlError(f"no release {version} of {product_id}")
        with self.lock:
            for key, value in changes.items():
                self.switches[key] = copy.deepcopy(value)
            if "faults" in changes:
                self.faults = []
                for rule in changes["faults"]:
                    self.faults.append({"id": self.next_fault_id, "rule": dict(rule),
                                        "remaining": rule.get("times")})
                    self.next_fault_id += 1
            if expire_now:
                self.access_tokens = {t: (e, 0.0) for t, (e, _) in self.access_tokens.items()}
                self._save_tokens()
            return self.describe()

    def describe(self):
        switches = copy.deepcopy(self.switches)
        switches["faults"] = [dict(f["rule"], remaining=f["remaining"]) for f in self.faults]
        return switches

    def switch(self, key):
        with self.lock:
            return copy.deepcopy(self.switches[key])

    # -- faults
    def take_fault(self, method, path):
        """The first active rule for this request; a rule with `times` is used up one by one."""
        with self.lock:
            for fault in self.faults:
                rule = fault["rule"]
                if fault["remaining"] is not None and fault["remaining"] <= 0:
                    continue
                if rule.get("method") and rule["method"].upper() != method:
                    continue
                if not re.search(rule.get("path", ""), path):
                    continue
                if fault["remaining"] is not None:
                    fault["remaining"] -= 1
                return dict(rule, id=fault["id"])
        return None

    def fault_by_id(self, fault_id):
        with self.lock:
            for fault in self.faults:
                if fault["id"] == fault_id:
                    return dict(fault["rule"], id=fault_id)
        return None

    # -- tokens
    def issue_session(self, email):
        access = secrets.token_urlsafe(32)
        refresh = secrets.token_urlsafe(48)
        with self.lock:
            lifetime = self.switches["expiresIn"]
            self.access_tokens[access] = (email, time.time() + lifetime)
            self.refresh_tokens[refresh] = email
            self._save_tokens()
        return access, refresh, lifetime

    def refresh_session(self, refresh):
        """New access token for a known refresh token; None when it is unknown."""
        with self.lock:
            email = self.refresh_tokens.get(refresh)
            if email is None:
                return None
            if self.switches["rotateRefreshTokens"]:
                del self.refresh_tokens[refresh]
                refresh = secrets.token_urlsafe(48)
                self.refresh_tokens[refresh] = email
            access = secrets.token_urlsafe(32)
            lifetime = self.switches["expiresIn"]
            self.access_tokens[access] = (email, time.time() + lifetime)
            self._save_tokens()
        return access, refresh, lifetime

    def user_for_token(self, token):
        with self.lock:
            found = self.access_tokens.get(token)
        if found is None or time.time() >= found[1]:
            return None
        return found[0]

    # -- request log
    def log_request(self, entry):
        with self.lock:
            entry["seq"] = len(self.log) + 1
            self.log.append(entry)
            return entry

    def set_logged_status(self, entry, status):
        with self.lock:
            entry["status"] = status

    def requests_since(self, since):
        with self.lock:
            return copy.deepcopy(self.log[since:])

    # -- web storage
    def storage_list(self):
        with self.lock:
            return [{k: v for k, v in e.items() if k != "path"} for e in self.storage.values()]

    def storage_add(self, name, data):
        digest = sha256_hex(data)
        with self.lock:
            for entry in self.storage.values():
                if entry["sha256"] == digest:
                    return {k: v for k, v in entry.items() if k != "path"}
            project_id = secrets.token_hex(8)
            while project_id in self.storage:
                project_id = secrets.token_hex(8)
            when = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime())
            entry = self._store_project(project_id, name, data, when)
            return {k: v for k, v in entry.items() if k != "path"}

    def storage_file(self, project_id, digest):
        with self.lock:
            entry = self.storage.get(project_id)
            return entry["path"] if entry and entry["sha256"] == digest else None


# ---------------------------------------------------------------------------
# Catalogue

def altered_checksum(real, form):
    if form == "short":
        return real[:63]
    if form == "empty":
        return ""
    return sha256_hex(("wrong:" + real).encode())


class Catalogue:
    """Builds the catalogue, themes list and download answers from the demo files."""

    def __init__(self, demo, state):
        self.demo = demo
        self.state = state

    def checksum(self, item_id, path):
        real = self.demo.checksums[path]
        wrong = self.state.switch("wrongChecksum")
        if wrong is True or (isinstance(wrong, list) and item_id in wrong):
            return altered_checksum(real, self.state.switch("checksumForm"))
        return real

    def releases_shown(self, product):
        """The product's releases, from the pinned one down when a test pinned a version."""
        releases = product["releases"]
        pin = self.state.switch("latestVersion").get(product["id"])
        if pin:
            index = [r[0] for r in releases].index(pin)
            releases = releases[index:]
        return releases

    def product_entry(self, product, base):
        releases = self.releases_shown(product)
        latest, date, notes = releases[0]
        entry = {
            "id": product["id"], "name": product["name"], "subtitle": product["subtitle"],
            "description": product["description"], "artworkUrl": f"{base}/images/{product['id']}.png",
            "latestVersion": product.get("versionPrefix", "") + latest,
            "date": date, "buildNumber": product["buildNumber"], "notes": notes,
            "downloads": product["downloads"], "category": product["category"],
            "requiredUpdate": product.get("requiredUpdate", False),
            "tags": product["tags"],
            "releases": [{"version": v, "date": d, "notes": n} for v, d, n in releases],
        }
        for key in ("kind", "platforms", "formats"):
            if key in product:
                entry[key] = product[key]
        return entry

    def legacy_entry(self, item, base):
        entry = {
            "id": item["id"], "name": item["name"], "description": item["description"],
            "image": f"{base}/images/{item['id']}.png", "version": item["version"],
            "date": item["date"], "notes": item["notes"], "page": f"{base}/details.php?pro_id={item['id']}",
            "downloads": item["downloads"], "category": item["category"],
            "subtitle": item["subtitle"], "tags": item["tags"],
        }
        for key in ("was", "kind"):
            if key in item:
                entry[key] = item[key]
        if item.get("kind") == "web":
            entry["open"] = f"{base}/web/{item['id']}"
        if "archive" in item:
            name = self.demo.archives[(item["id"], item["version"])]
            entry["files"] = {"windows": {"name": name, "url": f"{base}/files/{name}",
                                          "sha256": self.checksum(item["id"], self.demo.files[name])}}
        if item["version"]:
            entry["releases"] = [{"version": item["version"], "date": item["date"], "notes": item["notes"]}]
        return entry

    def theme_entries(self):
        entries = []
        for theme in THEMES:
            name = f"{theme['id']}-{theme['version']}.hwtheme"
            entries.append({
                "id": theme["id"], "name": theme["name"], "version": theme["version"],
                "file": name, "sha256": self.checksum(theme["id"], self.demo.theme_files[name]),
                "family": theme["family"], "mood": theme["mood"], "author": "Tessaly Music Group",
            })
        return entries

    def project_entries(self, base):
        # The catalogue reader wants the loopback host by name in these addresses.
        local = base.replace("//127.0.0.1", "//localhost")
        entries = []
        for project in PUBLIC_PROJECTS:
            real, path = self.demo.public_projects[project["id"]]
            entries.append({
                "id": project["id"], "name": project["name"], "description": project["description"],
                "date": project["date"], "sha256": self.checksum("project-" + project["id"], path),
                "downloadUrl": f"{local}{API_BASE}/projects/{project['id']}/{real}.zdp",
            })
        return entries

    def hub_entry(self, base):
        version = self.state.switch("hubVersion")
        hub = {"version": version, "page": f"{base}/hub", "files": {}}
        if self.state.switch("hubDownload"):
            hub["files"]["windows"] = {
                "name": f"Tessaly-Quillon-{version}-windows.zip",
                "url": f"{base}/files/{self.demo.hub_file}",
                "sha256": self.checksum("hub", self.demo.files[self.demo.hub_file]),
            }
        return hub

    def catalogue(self, base):
        override = self.state.switch("catalogOverride")
        if override is not None:
            return json.loads(override)
        return {
            "format": 1,
            "hub": self.hub_entry(base),
            "products": [self.product_entry(p, base) for p in PRODUCTS],
            "plugins": [self.legacy_entry(i, base) for i in LEGACY_PLUGINS],
            "tools": [self.legacy_entry(i, base) for i in LEGACY_TOOLS],
            "themes": self.theme_entries(),
            "projects": self.project_entries(base),
        }

    def themes_list(self):
        override = self.state.switch("themesOverride")
        if override is not None:
            return json.loads(override)
        return {"themes": self.theme_entries()}

    def download_info(self, product_id, version, base):
        name = self.demo.archives.get((product_id, version))
        if name is None:
            return None
        path = self.demo.files[name]
        return {"url": f"{base}/files/{name}", "sha256": self.checksum(product_id, path),
                "fileName": name, "size": os.path.getsize(path), "version": version}

    def account(self, email):
        bought = sum(h["amount"] for h in ACCOUNT_HISTORY if h["amount"] > 0)
        spent = -sum(h["amount"] for h in ACCOUNT_HISTORY if h["amount"] < 0)
        return {
            "account": {"email": email, "name": DEMO_USER["displayName"]},
            "tokens": {"bought": bought, "spent": spent, "left": bought - spent,
                       "environment": "sandbox" if self.state.switch("sandbox") else "live"},
            "history": ACCOUNT_HISTORY,
            "tokenPacks": TOKEN_PACKS,
        }


# ---------------------------------------------------------------------------
# Requests

class Reply:
    """One answer: status, headers and a body held in memory or read from a file."""

    def __init__(self, status, body=b"", content_type="application/json", headers=None, file=None):
        self.status = status
        self.body = body
        self.file = file
        self.content_type = content_type
        self.headers = headers or []

    @property
    def length(self):
        return os.path.getsize(self.file) if self.file else len(self.body)

    def chunks(self, size):
        if self.file:
            with open(self.file, "rb") as src:
                while True:
                    block = src.read(size)
                    if not block:
                        return
                    yield block
        else:
            for start in range(0, len(self.body), size):
                yield self.body[start:start + size]


BYTE_PATTERN = bytes(range(256)) * 4096  # 1 MiB; byte i of a /bytes/ body is i % 256


class PatternReply(Reply):
    """`size` bytes of a repeating pattern, made while they are sent; without a
    Content-Length (the end is the closed connection) when `announce` is false."""

    def __init__(self, size, announce=True):
        super().__init__(200, b"", "application/octet-stream")
        self.size = size
        self.announce = announce

    @property
    def length(self):
        return self.size if self.announce else None

    def chunks(self, size):
        view = memoryview(BYTE_PATTERN)
        step = min(size, len(BYTE_PATTERN) - 256)
        sent = 0
        while sent < self.size:
            count = min(step, self.size - sent)
            start = sent % 256
            yield view[start:start + count]
            sent += count


def envelope_ok(data, status=200):
    return Reply(status, json.dumps({"ok": True, "data": data}, separators=(",", ":")).encode("utf-8"))


def envelope_error(status, code=None, message=None):
    default_code, default_message = error_for_status(status)
    payload = {"ok": False, "data": None,
               "error": {"code": default_code if code is None else code,
                         "message": default_message if message is None else message}}
    return Reply(status, json.dumps(payload, separators=(",", ":")).encode("utf-8"))


def plain_error(status):
    return Reply(status, f"{status} {http.server.BaseHTTPRequestHandler.responses.get(status, ('',))[0]}\n"
                 .encode("utf-8"), "text/plain")


def html_page(title, text):
    body = (f"<!doctype html><html><head><meta charset=\"utf-8\"><title>{title}</title></head>"
            f"<body><h1>{title}</h1><p>{text}</p></body></html>")
    return Reply(200, body.encode("utf-8"), "text/html; charset=utf-8")


def parse_multipart(content_type, body):
    """Parts of a multipart/form-data body as dicts with name, filename, contentType, data."""
    match = re.search(r'boundary=(?:"([^"]+)"|([^;\s]+))', content_type or "")
    if not match:
        return None
    boundary = (match.group(1) or match.group(2)).encode("latin-1")
    delimiter = b"--" + boundary
    parts = []
    for chunk in body.split(delimiter)[1:]:
        if chunk.startswith(b"--"):
            break
        chunk = chunk[2:] if chunk.startswith(b"\r\n") else chunk
        head, sep, data = chunk.partition(b"\r\n\r\n")
        if not sep:
            return None
        if data.endswith(b"\r\n"):
            data = data[:-2]
        headers = {}
        for line in head.decode("utf-8", "replace").split("\r\n"):
            key, _, value = line.partition(":")
            headers[key.strip().lower()] = value.strip()
        disposition = headers.get("content-disposition", "")
        name = re.search(r'\bname="([^"]*)"', disposition)
        filename = re.search(r'\bfilename="([^"]*)"', disposition)
        parts.append({"name": name.group(1) if name else None,
                      "filename": filename.group(1) if filename else None,
                      "contentType": headers.get("content-type"), "data": data})
    return parts


def is_project_file(data):
    return (22 <= len(data) <= 104857600 and data[0:4] == b"FLhd"
            and data[4:8] == struct.pack("<I", 6) and data[14:18] == b"FLdt")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Head and body leave in separate writes; with Nagle's algorithm the body would
    # wait for the client's delayed acknowledgement (40 ms per answer on loopback).
    disable_nagle_algorithm = True
    server_version = "TessalyTestServer/1.0"

    # The route tables: (verb, pattern, handler name, needs a signed-in user).
    API_ROUTES = [
        ("POST", r"/auth/login", "api_login", False),
        ("POST", r"/auth/refresh", "api_refresh", False),
        ("GET", r"/auth/session", "api_session", True),
        ("GET", r"/products", "api_products", False),
        ("GET", r"/products/(?P<id>[^/]+)/versions/(?P<version>[^/]+)/download", "api_download", True),
        ("GET", r"/account", "api_account", True),
        ("GET", r"/themes", "api_themes", False),
        ("GET", r"/projects/(?P<id>[0-9a-f]{16})/(?P<sha>[0-9a-f]{64})\.zdp", "api_public_project", False),
        ("GET", r"/storage/projects", "api_storage_list", True),
        ("POST", r"/storage/projects/upload", "api_storage_upload", True),
        ("GET", r"/storage/projects/(?P<id>[0-9a-f]{16})/(?P<sha>[0-9a-f]{64})\.zdp", "api_storage_file", True),
    ]
    PLAIN_ROUTES = [
        ("GET", r"/files/(?P<name>[^/]+)", "file_download"),
        ("GET", r"/themes/(?P<name>[^/]+)", "theme_file"),
        ("GET", r"/images/(?P<name>[^/]+)", "image_file"),
        ("GET", r"/catalog\.json", "plain_catalogue"),
        ("GET", r"/bytes/(?P<size>\d{1,10})", "byte_stream"),
        ("GET", r"/(?P<page>details|tokens|forgot_pass|customer_register)\.php", "web_page"),
        ("GET", r"/(?P<page>themes|hub)", "web_page"),
        ("GET", r"/web/(?P<page>[^/]+)", "web_page"),
    ]
    CONTROL_ROUTES = [
        ("GET", r"", "control_get"),
        ("POST", r"", "control_set"),
        ("POST", r"/reset", "control_reset"),
        ("GET", r"/requests", "control_requests"),
        ("GET", r"/files", "control_files"),
        ("POST", r"/package", "control_package"),
    ]

    def log_message(self, fmt, *args):
        pass  # the request log is kept in memory for the tests

    @property
    def state(self):
        return self.server.state

    @property
    def base(self):
        return self.server.base_url

    def do_GET(self):
        self.handle_request()

    def do_POST(self):
        self.handle_request()

    def do_PUT(self):
        self.handle_request()

    def do_DELETE(self):
        self.handle_request()

    # -- the request cycle
    def handle_request(self):
        url = urllib.parse.urlsplit(self.path)
        try:
            self.request_body = self.read_body()
        except ValueError:
            self.close_connection = True
            self.send_reply(envelope_error(413 if self.body_too_large else 400), None)
            return
        if url.path == CONTROL_BASE or url.path.startswith(CONTROL_BASE + "/"):
            self.send_reply(self.dispatch_control(url.path[len(CONTROL_BASE):], url.query), None)
            return
        entry = self.state.log_request(self.log_entry())
        reply, fault = self.answer_with_faults(url)
        self.send_reply(reply, fault, entry)

    def answer_with_faults(self, url):
        """The answer to one request and the fault rule that shapes how it is sent.

        A rule with redirects sends the client through /__redirect/<rule>/<hops left>/<path>;
        the last hop serves the original path with the rule's other faults."""
        hop = re.fullmatch(rf"{REDIRECT_BASE}/(\d+)/(\d+)(/.*)", self.path)
        if hop:
            fault = self.state.fault_by_id(int(hop.group(1)))
            hops_left = int(hop.group(2))
            if fault and hops_left > 0:
                return self.redirect(fault["id"], hops_left - 1, hop.group(3)), None
            url = urllib.parse.urlsplit(hop.group(3))
        else:
            fault = self.state.take_fault(self.command, url.path)
            if fault and fault.get("redirects"):
                return self.redirect(fault["id"], fault["redirects"] - 1, self.path), None
        if fault and fault.get("status"):
            return self.fault_reply(fault), fault
        try:
            return self.dispatch(url.path, url.query), fault
        except Exception as exc:  # a broken handler must still answer
            return envelope_error(500, message=f"The server encountered an error. ({exc})"), fault

    def read_body(self):
        self.body_too_large = False
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            data = bytearray()
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return bytes(data)
                data += self.rfile.read(size)
                self.rfile.readline()
                if len(data) > MAX_REQUEST_BODY:
                    self.body_too_large = True
                    raise ValueError("body too large")
        length = int(self.headers.get("Content-Length") or 0)
        if length > MAX_REQUEST_BODY:
            self.body_too_large = True
            raise ValueError("body too large")
        return self.rfile.read(length) if length > 0 else b""

    def log_entry(self):
        body = self.request_body
        content_type = self.headers.get("Content-Type", "")
        entry = {"method": self.command, "path": self.path,
                 "headers": [[name, value] for name, value in self.headers.items()],
                 "bodySize": len(body), "body": None}
        if content_type.startswith("multipart/form-data"):
            parts = parse_multipart(content_type, body) or []
            entry["form"] = [{"name": p["name"], "filename": p["filename"],
                              "contentType": p["contentType"], "size": len(p["data"])} for p in parts]
        else:
            try:
                entry["body"] = body.decode("utf-8")
            except UnicodeDecodeError:
                pass
        return entry

    def dispatch(self, path, query):
        if path == API_BASE or path.startswith(API_BASE + "/"):
            return self.dispatch_api(path[len(API_BASE):])
        for method, pattern, name in self.PLAIN_ROUTES:
            match = re.fullmatch(pattern, path)
            if match and method == self.command:
                return getattr(self, name)(query=query, **match.groupdict())
        return plain_error(404)

    def dispatch_api(self, sub):
        path_matched = False
        for method, pattern, name, needs_user in self.API_ROUTES:
            match = re.fullmatch(pattern, sub)
            if not match:
                continue
            path_matched = True
            if method != self.command:
                continue
            email = None
            if needs_user:
                email = self.signed_in_user()
                if email is None:
                    return envelope_error(401)
            args = {k: urllib.parse.unquote(v) for k, v in match.groupdict().items()}
            return getattr(self, name)(email=email, **args)
        if path_matched:
            return envelope_error(405, "method_not_allowed", "This request method is not supported here.")
        return envelope_error(404)

    def dispatch_control(self, sub, query):
        for method, pattern, name in self.CONTROL_ROUTES:
            if re.fullmatch(pattern, sub) and method == self.command:
                try:
                    return getattr(self, name)(query)
                except ControlError as exc:
                    return envelope_error(400, "bad_control", str(exc))
        return envelope_error(404)

    def signed_in_user(self):
        header = self.headers.get("Authorization", "")
        scheme, _, token = header.partition(" ")
        if scheme.lower() != "bearer" or not token.strip():
            return None
        return self.state.user_for_token(token.strip())

    def json_body(self):
        try:
            value = json.loads(self.request_body.decode("utf-8"))
        except (UnicodeDecodeError, ValueError):
            return None
        return value if isinstance(value, dict) else None

    # -- answers with faults
    def redirect(self, fault_id, remaining, target):
        location = f"{self.base}{REDIRECT_BASE}/{fault_id}/{remaining}{target}"
        return Reply(302, b"", "text/plain", headers=[("Location", location)])

    def fault_reply(self, rule):
        status = rule["status"]
        if rule.get("body") is not None:
            return Reply(status, rule["body"].encode("utf-8"), rule.get("contentType") or "text/plain")
        return envelope_error(status, rule.get("code"), rule.get("message"))

    def send_reply(self, reply, fault, entry=None):
        fault = fault or {}
        if fault.get("delayMs"):
            time.sleep(fault["delayMs"] / 1000.0)
        if entry is not None:
            self.state.set_logged_status(entry, reply.status)
        length = reply.length
        self.send_response(reply.status)
        self.send_header("Content-Type", reply.content_type)
        if length is not None:
            self.send_header("Content-Length", str(length))
        for name, value in reply.headers:
            self.send_header(name, value)
        drop_after = fault.get("dropAfter")
        if drop_after is not None or length is None:
            self.close_connection = True
            self.send_header("Connection", "close")
        self.end_headers()
        chunk_size = fault.get("chunkSize") or FILE_CHUNK
        chunk_delay = (fault.get("chunkDelayMs") or 0) / 1000.0
        sent = 0
        try:
            for block in reply.chunks(chunk_size):
                if drop_after is not None and sent + len(block) >= drop_after:
                    self.wfile.write(block[:max(drop_after - sent, 0)])
                    self.drop_connection()
                    return
                if chunk_delay and sent:
                    self.wfile.flush()
                    time.sleep(chunk_delay)
                self.wfile.write(block)
                sent += len(block)
            self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True
        if drop_after is not None:
            self.drop_connection()

    def drop_connection(self):
        self.close_connection = True
        try:
            self.wfile.flush()
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    # -- web API
    def api_login(self, email):
        body = self.json_body()
        if body is None:
            return envelope_error(400, "invalid_request", "The sign-in request could not be read.")
        address = str(body.get("email") or "").strip()
        password = body.get("password")
        if not address or not password:
            return envelope_error(400, "invalid_request", "Please enter your e-mail address and password.")
        if address.lower() != DEMO_EMAIL or password != DEMO_PASSWORD:
            return envelope_error(401, "invalid_credentials", "The e-mail address or password is not correct.")
        access, refresh, lifetime = self.state.issue_session(DEMO_EMAIL)
        return envelope_ok({"accessToken": access, "refreshToken": refresh, "expiresIn": lifetime,
                            "tokenType": "Bearer", "user": self.user_object()})

    def api_refresh(self, email):
        body = self.json_body() or {}
        issued = self.state.refresh_session(str(body.get("refreshToken") or ""))
        if issued is None:
            return envelope_error(401, "invalid_refresh_token", "Your session has expired. Please sign in again.")
        access, refresh, lifetime = issued
        return envelope_ok({"accessToken": access, "refreshToken": refresh, "expiresIn": lifetime,
                            "tokenType": "Bearer"})

    def api_session(self, email):
        return envelope_ok(self.user_object())

    def user_object(self):
        return dict(DEMO_USER, avatarUrl=f"{self.base}/images/avatar.png")

    def api_products(self, email):
        return envelope_ok(self.server.catalogue.catalogue(self.base))

    def api_download(self, email, id, version):
        info = self.server.catalogue.download_info(id, version, self.base)
        if info is None:
            return envelope_error(404, "not_found", "This version is not available for download.")
        return envelope_ok(info)

    def api_account(self, email):
        return envelope_ok(self.server.catalogue.account(email))

    def api_themes(self, email):
        return envelope_ok(self.server.catalogue.themes_list())

    def api_public_project(self, email, id, sha):
        path = self.server.demo.public_project(id, sha)
        if path is None:
            return plain_error(404)
        return Reply(200, content_type="application/octet-stream", file=path)

    def api_storage_list(self, email):
        return envelope_ok({"projects": self.state.storage_list()})

    def api_storage_upload(self, email):
        parts = parse_multipart(self.headers.get("Content-Type", ""), self.request_body)
        if parts is None:
            return envelope_error(400, "invalid_request", "The upload could not be read.")
        fields = {p["name"]: p for p in parts}
        name_part, file_part = fields.get("name"), fields.get("project")
        if name_part is None or file_part is None or file_part["filename"] is None:
            return envelope_error(400, "invalid_request", "The upload needs a name and a project file.")
        if not is_project_file(file_part["data"]):
            return envelope_error(400, "invalid_project", "This file is not a Tessaly Studio project.")
        name = name_part["data"].decode("utf-8", "replace").strip() or file_part["filename"]
        return envelope_ok({"project": self.state.storage_add(name, file_part["data"])})

    def api_storage_file(self, email, id, sha):
        path = self.state.storage_file(id, sha)
        if path is None:
            return envelope_error(404)
        return Reply(200, content_type="application/octet-stream", file=path)

    # -- plain documents
    def file_download(self, query, name):
        path = self.server.demo.files.get(urllib.parse.unquote(name))
        if path is None:
            return plain_error(404)
        kind = "application/zip" if path.endswith(".zip") else "application/gzip"
        return Reply(200, content_type=kind, file=path)

    def theme_file(self, query, name):
        path = self.server.demo.theme_files.get(urllib.parse.unquote(name))
        if path is None:
            return plain_error(404)
        return Reply(200, content_type="application/octet-stream", file=path)

    def image_file(self, query, name):
        data = self.server.demo.images.get(urllib.parse.unquote(name))
        if data is None:
            return plain_error(404)
        return Reply(200, data, "image/png")

    def plain_catalogue(self, query):
        text = json.dumps(self.server.catalogue.catalogue(self.base), indent=2)
        return Reply(200, text.encode("utf-8"))

    def byte_stream(self, query, size):
        announce = urllib.parse.parse_qs(query).get("length", ["1"])[0] != "0"
        return PatternReply(int(size), announce)

    def web_page(self, query, page):
        return html_page(f"Tessaly Music Group / {html.escape(page)}", "Local test server page.")

    # -- control API
    def control_get(self, query):
        with self.state.lock:
            return envelope_ok(self.state.describe())

    def control_set(self, query):
        body = self.json_body()
        if body is None:
            raise ControlError("the control body must be a JSON object")
        return envelope_ok(self.state.apply_control(body))

    def control_reset(self, query):
        self.state.reset()
        with self.state.lock:
            return envelope_ok(self.state.describe())

    def control_requests(self, query):
        since = urllib.parse.parse_qs(query).get("since", ["0"])[0]
        return envelope_ok({"requests": self.state.requests_since(int(since) if since.isdigit() else 0)})

    def control_files(self, query):
        demo = self.server.demo
        return envelope_ok({"files": {name: {"url": f"{self.base}/files/{name}", "sha256": demo.checksums[path],
                                             "size": os.path.getsize(path)}
                                      for name, path in sorted(demo.files.items())}})

    def control_package(self, query):
        body = self.json_body()
        if not isinstance(body, dict):
            raise ControlError("the control body must be a JSON object")
        name, size = body.get("name"), body.get("size")
        if not isinstance(name, str) or not re.fullmatch(r"[A-Za-z0-9._-]{1,64}\.zip", name) \
                or name in self.server.demo.files:
            raise ControlError("name must be a new file name ending in .zip")
        if not isinstance(size, int) or not 1 <= size <= 1 << 32:
            raise ControlError("size must be an integer from 1 to 4294967296")
        digest = self.server.demo.add_big_package(name, size)
        return envelope_ok({"url": f"{self.base}/files/{name}", "sha256": digest,
                            "size": os.path.getsize(self.server.demo.files[name])})


class TestServer(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, port, demo, tokens_file=None):
        super().__init__(("127.0.0.1", port), Handler)
        self.demo = demo
        self.state = ServerState(demo, tokens_file)
        self.catalogue = Catalogue(demo, self.state)
        self.base_url = f"http://127.0.0.1:{self.server_address[1]}"


def main(argv=None):
    parser = argparse.ArgumentParser(description="Local Tessaly Music Group web server for tests.")
    parser.add_argument("--port", type=int, required=True, help="port to listen on; 0 picks a free one")
    parser.add_argument("--state", help="folder for the demo files, uploads and the tokens issued "
                                        "(default: a temporary one)")
    args = parser.parse_args(argv)

    own_state = args.state is None
    state_dir = tempfile.mkdtemp(prefix="tqserver-") if own_state else os.path.abspath(args.state)
    os.makedirs(state_dir, exist_ok=True)
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    try:
        tokens_file = None if own_state else os.path.join(state_dir, "tokens.json")
        server = TestServer(args.port, DemoContent(state_dir), tokens_file)
        worker = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.1}, daemon=True)
        worker.start()
        print(f"READY {server.server_address[1]}", flush=True)
        stop.wait()
        server.shutdown()
        server.server_close()
    finally:
        if own_state:
            shutil.rmtree(state_dir, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
