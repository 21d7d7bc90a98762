"""Tests of the local web server: run from the repository root with
python3 -m unittest discover -s tests/server
"""

import hashlib
import http.client
import io
import json
import os
import re
import select
import signal
import struct
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest
import urllib.error
import urllib.request
import uuid
import zipfile
import zlib

SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tqserver.py")
API = "/api/v1/index.php"
EMAIL = "demo@tessaly.test"
PASSWORD = "quillon-demo"


def start_server(*extra):
    """Starts the server on a free port; returns (process, port)."""
    process = subprocess.Popen([sys.executable, SERVER, "--port", "0", *extra],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    deadline = time.monotonic() + 15
    while time.monotonic() < deadline:
        ready, _, _ = select.select([process.stdout], [], [], 0.2)
        if ready:
            line = process.stdout.readline()
            match = re.fullmatch(r"READY (\d+)\n", line)
            if match:
                return process, int(match.group(1))
            if not line:
                break
    process.kill()
    raise RuntimeError("server did not start: " + process.stderr.read())


def stop_server(process):
    process.send_signal(signal.SIGTERM)
    try:
        return process.wait(timeout=10)
    finally:
        process.stdout.close()
        process.stderr.close()


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def multipart(fields):
    """A multipart/form-data body from (name, filename or None, bytes) triples."""
    boundary = uuid.uuid4().hex
    out = io.BytesIO()
    for name, filename, data in fields:
        out.write(f"--{boundary}\r\n".encode())
        disposition = f'form-data; name="{name}"'
        if filename is not None:
            disposition += f'; filename="{filename}"'
        out.write(f"Content-Disposition: {disposition}\r\n".encode())
        if filename is not None:
            out.write(b"Content-Type: application/octet-stream\r\n")
        out.write(b"\r\n" + data + b"\r\n")
    out.write(f"--{boundary}--\r\n".encode())
    return out.getvalue(), f"multipart/form-data; boundary={boundary}"


def make_zdp(events):
    return b"FLhd" + struct.pack("<I", 6) + struct.pack("<hhh", 0, 16, 96) + b"FLdt" + \
        struct.pack("<I", len(events)) + events


def zdp_header_ok(data):
    return (len(data) >= 22 and data[0:4] == b"FLhd" and struct.unpack("<I", data[4:8])[0] == 6
            and data[14:18] == b"FLdt")


def archive_entries(name, data):
    """Entry names and contents of a downloaded ZIP or gzip-compressed tar."""
    if name.endswith(".zip"):
        with zipfile.ZipFile(io.BytesIO(data)) as archive:
            return {info.filename: archive.read(info) for info in archive.infolist() if not info.is_dir()}
    with tarfile.open(fileobj=io.BytesIO(data), mode="r:gz") as archive:
        return {m.name: archive.extractfile(m).read() for m in archive.getmembers() if m.isfile()}


class ServerTestCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.process, cls.port = start_server()
        cls.base = f"http://127.0.0.1:{cls.port}"

    @classmethod
    def tearDownClass(cls):
        stop_server(cls.process)

    def setUp(self):
        self.control({}, "/reset")

    # -- plumbing
    def request(self, method, path, body=None, headers=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        try:
            if isinstance(body, (dict, list)):
                body = json.dumps(body).encode()
                headers = dict({"Content-Type": "application/json"}, **(headers or {}))
            connection.request(method, path, body=body, headers=headers or {})
            response = connection.getresponse()
            return response.status, dict(response.getheaders()), response.read()
        finally:
            connection.close()

    def api(self, method, path, body=None, token=None, headers=None):
        headers = dict(headers or {})
        if token:
            headers["Authorization"] = "Bearer " + token
        status, answer_headers, raw = self.request(method, API + path, body, headers)
        self.assertEqual(answer_headers.get("Content-Type"), "application/json")
        return status, json.loads(raw)

    def control(self, switches, sub=""):
        status, _, raw = self.request("POST", "/__control" + sub, switches)
        answer = json.loads(raw)
        self.assertEqual(status, 200, answer)
        return answer["data"]

    def requests_log(self):
        _, _, raw = self.request("GET", "/__control/requests")
        return json.loads(raw)["data"]["requests"]

    def sign_in(self):
        status, answer = self.api("POST", "/auth/login",
                                  {"email": EMAIL, "password": PASSWORD, "deviceId": "d" * 64,
                                   "deviceName": "TEST-PC"})
        self.assertEqual(status, 200, answer)
        return answer["data"]

    def fetch(self, url):
        self.assertTrue(url.startswith(self.base + "/"), url)
        status, headers, data = self.request("GET", url[len(self.base):])
        self.assertEqual(status, 200, url)
        self.assertEqual(int(headers["Content-Length"]), len(data))
        return data

    def catalogue(self):
        status, answer = self.api("GET", "/products")
        self.assertEqual(status, 200)
        return answer["data"]


class ProcessTest(unittest.TestCase):
    def test_ready_line_state_folder_and_clean_stop(self):
        with tempfile.TemporaryDirectory() as state:
            process, port = start_server("--state", state)
            try:
                for folder in ("files", "images", "themes", "projects", "storage"):
                    self.assertTrue(os.listdir(os.path.join(state, folder)), folder)
                with urllib.request.urlopen(f"http://127.0.0.1:{port}{API}/products", timeout=5) as answer:
                    self.assertTrue(json.load(answer)["ok"])
            finally:
                self.assertEqual(stop_server(process), 0)

    def test_sigint_also_ends_it(self):
        process, _ = start_server()
        process.send_signal(signal.SIGINT)
        self.assertEqual(process.wait(timeout=10), 0)
        process.stdout.close()
        process.stderr.close()


class TokensAcrossRestartsTest(ServerTestCase):
    """A server given a state folder keeps the tokens it issued when it is started again."""

    @classmethod
    def setUpClass(cls):
        cls.state = tempfile.TemporaryDirectory()
        cls.process, cls.port = start_server("--state", cls.state.name)
        cls.base = f"http://127.0.0.1:{cls.port}"

    @classmethod
    def tearDownClass(cls):
        stop_server(cls.process)
        cls.state.cleanup()

    def restart(self, before_start=None):
        cls = type(self)
        self.assertEqual(stop_server(cls.process), 0)
        if before_start:
            before_start()
        cls.process, cls.port = start_server("--state", cls.state.name)
        cls.base = f"http://127.0.0.1:{cls.port}"

    def refresh(self, token):
        return self.api("POST", "/auth/refresh", {"refreshToken": token})

    def test_tokens_survive_a_restart(self):
        first = self.sign_in()
        fresh = self.refresh(first["refreshToken"])[1]["data"]
        tokens_file = os.path.join(self.state.name, "tokens.json")
        self.assertEqual(os.stat(tokens_file).st_mode & 0o777, 0o600)

        self.restart()
        self.assertEqual(self.api("GET", "/auth/session", token=fresh["accessToken"])[0], 200)
        self.assertEqual(self.refresh(first["refreshToken"])[0], 401)  # rotated away before the restart
        self.assertEqual(self.refresh(fresh["refreshToken"])[0], 200)

    def test_expired_and_forgotten_tokens_stay_gone(self):
        data = self.sign_in()
        self.control({"expireAccessTokens": True})
        self.restart()
        self.assertEqual(self.api("GET", "/auth/session", token=data["accessToken"])[0], 401)
        refreshed = self.refresh(data["refreshToken"])
        self.assertEqual(refreshed[0], 200)

        self.control({}, "/reset")
        self.restart()
        self.assertEqual(self.refresh(refreshed[1]["data"]["refreshToken"])[0], 401)

    def test_an_unreadable_tokens_file_starts_with_none(self):
        data = self.sign_in()

        def spoil():
            with open(os.path.join(self.state.name, "tokens.json"), "w", encoding="utf-8") as out:
                out.write('{"access": [1, 2], "refresh": ')

        self.restart(spoil)
        self.assertEqual(self.refresh(data["refreshToken"])[0], 401)
        self.assertEqual(self.sign_in()["user"]["email"], EMAIL)


class EnvelopeAndAuthTest(ServerTestCase):
    def test_envelope_on_success_and_failure(self):
        status, answer = self.api("GET", "/products")
        self.assertEqual(status, 200)
        self.assertIs(answer["ok"], True)
        self.assertIsInstance(answer["data"], dict)
        self.assertNotIn("error", answer)

        cases = [
            ("GET", "/account", 401, "unauthorized", "Your session has expired. Please sign in again."),
            ("GET", "/nothing/here", 404, "not_found", "The requested resource was not found."),
            ("POST", "/products", 405, "method_not_allowed", None),
        ]
        for method, path, want_status, code, message in cases:
            with self.subTest(path=path):
                status, answer = self.api(method, path)
                self.assertEqual(status, want_status)
                self.assertIs(answer["ok"], False)
                self.assertEqual(answer["error"]["code"], code)
                if message:
                    self.assertEqual(answer["error"]["message"], message)

    def test_sign_in_errors(self):
        cases = [
            ({"email": EMAIL, "password": "wrong"}, 401, "invalid_credentials"),
            ({"email": "other@tessaly.test", "password": PASSWORD}, 401, "invalid_credentials"),
            ({"email": EMAIL}, 400, "invalid_request"),
            ("not json", 400, "invalid_request"),
        ]
        for body, want_status, code in cases:
            with self.subTest(body=body):
                raw = body.encode() if isinstance(body, str) else body
                status, answer = self.api("POST", "/auth/login", raw)
                self.assertEqual(status, want_status)
                self.assertFalse(answer["ok"])
                self.assertEqual(answer["error"]["code"], code)
                self.assertTrue(answer["error"]["message"])

    def test_sign_in_session_refresh_with_rotation(self):
        data = self.sign_in()
        self.assertEqual(data["expiresIn"], 3600)
        self.assertEqual(data["user"]["email"], EMAIL)
        for key in ("id", "displayName", "avatarUrl"):
            self.assertTrue(data["user"][key], key)

        status, answer = self.api("GET", "/auth/session", token=data["accessToken"])
        self.assertEqual(status, 200)
        self.assertEqual(answer["data"]["email"], EMAIL)
        self.assertEqual(set(answer["data"]), {"id", "email", "displayName", "avatarUrl"})

        status, answer = self.api("POST", "/auth/refresh", {"refreshToken": data["refreshToken"]})
        self.assertEqual(status, 200)
        fresh = answer["data"]
        self.assertNotEqual(fresh["accessToken"], data["accessToken"])
        self.assertNotEqual(fresh["refreshToken"], data["refreshToken"])
        self.assertEqual(self.api("GET", "/auth/session", token=fresh["accessToken"])[0], 200)

        status, answer = self.api("POST", "/auth/refresh", {"refreshToken": data["refreshToken"]})
        self.assertEqual(status, 401)
        self.assertFalse(answer["ok"])
        self.assertEqual(self.api("POST", "/auth/refresh", {"refreshToken": fresh["refreshToken"]})[0], 200)

    def test_refresh_without_rotation_keeps_the_token(self):
        self.control({"rotateRefreshTokens": False})
        data = self.sign_in()
        for _ in range(2):
            status, answer = self.api("POST", "/auth/refresh", {"refreshToken": data["refreshToken"]})
            self.assertEqual(status, 200)
            self.assertEqual(answer["data"]["refreshToken"], data["refreshToken"])
        self.assertEqual(self.api("POST", "/auth/refresh", {"refreshToken": "made-up"})[0], 401)

    def test_token_lifetime_and_expiry_now(self):
        self.control({"expiresIn": 0})
        data = self.sign_in()
        self.assertEqual(data["expiresIn"], 0)
        self.assertEqual(self.api("GET", "/account", token=data["accessToken"])[0], 401)

        self.control({"expiresIn": 120})
        data = self.sign_in()
        self.assertEqual(data["expiresIn"], 120)
        self.assertEqual(self.api("GET", "/account", token=data["accessToken"])[0], 200)
        self.control({"expireAccessTokens": True})
        self.assertEqual(self.api("GET", "/account", token=data["accessToken"])[0], 401)
        status, answer = self.api("POST", "/auth/refresh", {"refreshToken": data["refreshToken"]})
        self.assertEqual(status, 200)
        self.assertEqual(self.api("GET", "/account", token=answer["data"]["accessToken"])[0], 200)

    def test_protected_endpoints_refuse_missing_and_unknown_tokens(self):
        project = "/storage/projects/0123456789abcdef/" + "0" * 64 + ".zdp"
        paths = [("GET", "/auth/session"), ("GET", "/account"), ("GET", "/storage/projects"),
                 ("POST", "/storage/projects/upload"), ("GET", project),
                 ("GET", "/products/aurum-comp/versions/1.4.0/download")]
        for method, path in paths:
            for token in (None, "not-a-token"):
                with self.subTest(path=path, token=token):
                    status, answer = self.api(method, path, token=token)
                    self.assertEqual(status, 401)
                    self.assertEqual(answer["error"]["code"], "unauthorized")

    def test_account_data(self):
        token = self.sign_in()["accessToken"]
        data = self.api("GET", "/account", token=token)[1]["data"]
        self.assertEqual(data["account"]["email"], EMAIL)
        tokens = data["tokens"]
        self.assertEqual(tokens["left"], tokens["bought"] - tokens["spent"])
        self.assertNotEqual(tokens["environment"], "sandbox")
        self.assertTrue(all(isinstance(h["amount"], int) and h["label"] for h in data["history"]))
        self.assertEqual(len(data["tokenPacks"]), 5)
        for pack in data["tokenPacks"]:
            self.assertIsInstance(pack["id"], str)
            self.assertIsInstance(pack["name"], str)
            self.assertIsInstance(pack["tokens"], int)
            self.assertIsInstance(pack["price"], (int, float))

        self.control({"sandbox": True})
        data = self.api("GET", "/account", token=token)[1]["data"]
        self.assertEqual(data["tokens"]["environment"], "sandbox")


class CatalogueTest(ServerTestCase):
    def test_catalogue_form_and_addresses(self):
        data = self.catalogue()
        self.assertEqual(data["format"], 1)
        hub = data["hub"]
        self.assertEqual(hub["version"], "1.0.2")
        self.assertTrue(hub["files"]["windows"]["url"].startswith(self.base + "/files/"))

        ids = [p["id"] for p in data["products"]]
        self.assertIn("aurum-comp", ids)
        self.assertIn("tessaly-studio", ids)
        for product in data["products"]:
            with self.subTest(product=product["id"]):
                for key in ("name", "description", "artworkUrl", "latestVersion", "date", "notes",
                            "downloads", "category", "tags", "releases", "requiredUpdate"):
                    self.assertIn(key, product)
                self.assertTrue("platforms" in product or "formats" in product)
                self.assertTrue(product["artworkUrl"].startswith(self.base + "/images/"))
                self.assertTrue(all(r["version"] and r["notes"] for r in product["releases"]))
        self.assertTrue(any(len(p["releases"]) > 1 for p in data["products"]))
        self.assertTrue(any(p["requiredUpdate"] for p in data["products"]))

        legacy = data["plugins"] + data["tools"]
        direct = [i for i in legacy if "files" in i]
        self.assertGreaterEqual(len(direct), 2)
        for item in direct:
            self.assertTrue(item["files"]["windows"]["url"].startswith(self.base + "/files/"))
        web = [i for i in legacy if i.get("kind") == "web"]
        self.assertEqual(len(web), 1)
        self.assertTrue(web[0]["open"].startswith(self.base + "/web/"))

        for theme in data["themes"]:
            self.assertRegex(theme["sha256"], r"^[0-9a-f]{64}$")
            self.assertNotIn("/", theme["file"])
        for project in data["projects"]:
            self.assertRegex(project["id"], r"^[0-9a-f]{16}$")
            self.assertRegex(project["sha256"], r"^[0-9a-f]{64}$")
            self.assertTrue(project["downloadUrl"].startswith(f"http://localhost:{self.port}/"))
            self.assertTrue(project["downloadUrl"].endswith(
                f"{API}/projects/{project['id']}/{project['sha256']}.zdp"))

    def test_product_downloads_are_real_archives_with_matching_checksums(self):
        token = self.sign_in()["accessToken"]
        data = self.catalogue()
        downloads = []
        for product in data["products"]:
            version = product["latestVersion"].lstrip("vV")
            status, answer = self.api("GET", f"/products/{product['id']}/versions/{version}/download",
                                      token=token)
            self.assertEqual(status, 200, product["id"])
            downloads.append((product, version, answer["data"]["url"], answer["data"]["sha256"]))
        for item in data["plugins"] + data["tools"]:
            if "files" in item:
                files = item["files"]["windows"]
                downloads.append((item, item["version"], files["url"], files["sha256"]))
        hub = data["hub"]["files"]["windows"]
        downloads.append(({"name": "Tessaly Quillon", "kind": "hub"}, "", hub["url"], hub["sha256"]))

        for product, version, url, checksum in downloads:
            with self.subTest(url=url):
                blob = self.fetch(url)
                self.assertEqual(sha256(blob), checksum)
                entries = archive_entries(url, blob)
                for name in entries:
                    self.assertFalse(name.startswith("/") or ".." in name.split("/"), name)
                infos = [n for n in entries if n.endswith(".vst3/Contents/Resources/moduleinfo.json")]
                exes = [n for n in entries if n.endswith(".exe")]
                if product.get("kind") in ("app", "daw"):
                    self.assertTrue(any(n.endswith(product["name"] + ".exe") for n in exes), exes)
                elif product.get("kind") == "hub":
                    # the program's update: a stand-in under the program's Linux name
                    self.assertTrue(entries["Tessaly Quillon/Tessaly Quillon"].startswith(b"#!/bin/sh\n"))
                else:
                    self.assertTrue(infos, list(entries))
                for name in infos:
                    info = json.loads(entries[name])
                    self.assertEqual(info["Version"], version)
                    self.assertIn("Tessaly Music Group", entries[name].decode())
                    binary = name.replace("Resources/moduleinfo.json", "x86_64-win/" + name.split("/")[-4])
                    self.assertIn(binary, entries)

    def test_unknown_product_version_is_not_found(self):
        token = self.sign_in()["accessToken"]
        status, answer = self.api("GET", "/products/aurum-comp/versions/9.9.9/download", token=token)
        self.assertEqual(status, 404)
        self.assertEqual(answer["error"]["code"], "not_found")

    def test_installer_packages_and_their_checksums(self):
        status, _, raw = self.request("GET", "/__control/files")
        self.assertEqual(status, 200)
        files = json.loads(raw)["data"]["files"]
        expected = {
            "engine-kinds-1.0.0-windows.zip": (".vst3/Contents/Resources/moduleinfo.json", ".clap", ".plugin",
                                               ".aaxplugin"),
            "engine-kinds-1.0.0-windows.tar.gz": (".vst3/Contents/Resources/moduleinfo.json", ".clap", ".plugin",
                                                  ".aaxplugin"),
            "engine-app-1.0.0-windows.zip": ("Engine App.exe", ".vst3/Contents/Resources/moduleinfo.json"),
        }
        for name, endings in expected.items():
            with self.subTest(name=name):
                blob = self.fetch(files[name]["url"])
                self.assertEqual(sha256(blob), files[name]["sha256"])
                self.assertEqual(len(blob), files[name]["size"])
                entries = archive_entries(name, blob)
                for ending in endings:
                    self.assertTrue(any(n.endswith(ending) or ending + "/" in n for n in entries), ending)
        self.assertIn("Engine App.exe", archive_entries(".zip", self.fetch(files["engine-app-1.0.0-windows.zip"]["url"])))

    def test_large_package_on_request(self):
        status, _, raw = self.request("POST", "/__control/package", {"name": "big-test.zip", "size": 3 << 20})
        self.assertEqual(status, 200, raw)
        package = json.loads(raw)["data"]
        blob = self.fetch(package["url"])
        self.assertEqual(sha256(blob), package["sha256"])
        self.assertEqual(len(blob), package["size"])
        entries = archive_entries(".zip", blob)
        self.assertEqual([len(data) for data in entries.values()], [3 << 20])
        for body in ({"name": "../big.zip", "size": 10}, {"name": "big-test.zip", "size": 10},
                     {"name": "other.zip", "size": 0}, {"name": "other.tar", "size": 10}):
            with self.subTest(body=body):
                status, _, _ = self.request("POST", "/__control/package", body)
                self.assertEqual(status, 400)

    def test_themes_list_theme_files_and_project_files(self):
        status, _, raw = self.request("GET", API + "/themes")
        self.assertEqual(status, 200)
        themes = json.loads(raw)["data"]["themes"]
        self.assertGreaterEqual(len(themes), 2)
        for theme in themes:
            blob = self.fetch(f"{self.base}/themes/{theme['file']}")
            self.assertTrue(theme["file"].endswith(".hwtheme"))
            self.assertEqual(sha256(blob), theme["sha256"])

        for project in self.catalogue()["projects"]:
            url = project["downloadUrl"].replace("//localhost", "//127.0.0.1")
            blob = self.fetch(url)
            self.assertTrue(zdp_header_ok(blob))
            self.assertEqual(sha256(blob), project["sha256"])

    def test_product_images_are_valid_png(self):
        for product in self.catalogue()["products"]:
            blob = self.fetch(product["artworkUrl"])
            self.assertEqual(blob[:8], b"\x89PNG\r\n\x1a\n")
            pos, idat, size = 8, b"", None
            while pos < len(blob):
                length, kind = struct.unpack(">I4s", blob[pos:pos + 8])
                payload = blob[pos + 8:pos + 8 + length]
                crc = struct.unpack(">I", blob[pos + 8 + length:pos + 12 + length])[0]
                self.assertEqual(zlib.crc32(kind + payload), crc)
                if kind == b"IHDR":
                    size = struct.unpack(">II", payload[:8])
                elif kind == b"IDAT":
                    idat += payload
                pos += 12 + length
            width, height = size
            self.assertEqual(len(zlib.decompress(idat)), height * (1 + 3 * width))

    def test_catalogue_switches(self):
        self.control({"hubVersion": "1.0.3"})
        self.assertEqual(self.catalogue()["hub"]["version"], "1.0.3")
        self.control({"hubDownload": False})
        self.assertEqual(self.catalogue()["hub"]["files"], {})

        self.control({"latestVersion": {"velvet-verb": "2.0.0"}})
        verb = next(p for p in self.catalogue()["products"] if p["id"] == "velvet-verb")
        self.assertEqual(verb["latestVersion"], "2.0.0")
        self.assertEqual([r["version"] for r in verb["releases"]], ["2.0.0", "1.9.0"])
        token = self.sign_in()["accessToken"]
        answer = self.api("GET", "/products/velvet-verb/versions/2.0.0/download", token=token)[1]
        self.assertIn("velvet-verb-2.0.0", answer["data"]["url"])

        override = {"format": 1, "products": [{"id": "only-one", "name": "Only One"}]}
        self.control({"catalogOverride": json.dumps(override)})
        self.assertEqual(self.catalogue(), override)
        self.control({"themesOverride": json.dumps({"other": []})})
        self.assertEqual(json.loads(self.request("GET", API + "/themes")[2])["data"], {"other": []})

        self.control({}, "/reset")
        self.assertEqual(self.catalogue()["hub"]["version"], "1.0.2")

    def test_bad_control_requests_are_refused(self):
        for body in ({"noSuchSwitch": 1}, {"catalogOverride": "{not json"},
                     {"faults": [{"path": "(", "status": 500}]}, {"faults": [{"status": 500, "typo": 1}]},
                     {"latestVersion": {"velvet-verb": "0.1"}}, {"checksumForm": "odd"}):
            with self.subTest(body=body):
                status, _, raw = self.request("POST", "/__control", body)
                self.assertEqual(status, 400)
                self.assertEqual(json.loads(raw)["error"]["code"], "bad_control")


class FaultTest(ServerTestCase):
    def test_forced_status_for_the_next_requests(self):
        cases = [(401, "unauthorized"), (423, "maintenance_mode"), (429, "rate_limited"),
                 (500, "server_error"), (502, "server_error"), (503, "server_error")]
        for status, code in cases:
            with self.subTest(status=status):
                self.control({"faults": [{"path": "^/api/v1/index.php/products$", "status": status,
                                          "times": 2}]})
                for _ in range(2):
                    got, answer = self.api("GET", "/products")
                    self.assertEqual(got, status)
                    self.assertEqual(answer["error"]["code"], code)
                    self.assertIs(answer["ok"], False)
                self.assertEqual(self.api("GET", "/products")[0], 200)

    def test_forced_status_always_and_scoped_by_path_and_method(self):
        self.control({"faults": [{"path": "/account$", "method": "GET", "status": 503,
                                  "message": "Down for a moment."}]})
        token = self.sign_in()["accessToken"]
        for _ in range(3):
            status, answer = self.api("GET", "/account", token=token)
            self.assertEqual(status, 503)
            self.assertEqual(answer["error"]["message"], "Down for a moment.")
        self.assertEqual(self.api("GET", "/products")[0], 200)

    def test_raw_body_fault(self):
        self.control({"faults": [{"path": "/products$", "status": 503, "body": "<html>busy</html>",
                                  "contentType": "text/html", "times": 1}]})
        status, headers, raw = self.request("GET", API + "/products")
        self.assertEqual((status, raw, headers["Content-Type"]), (503, b"<html>busy</html>", "text/html"))

    def test_delay_and_slow_body(self):
        self.control({"faults": [{"path": "/products$", "delayMs": 300}]})
        started = time.monotonic()
        self.assertEqual(self.api("GET", "/products")[0], 200)
        self.assertGreaterEqual(time.monotonic() - started, 0.3)

        self.control({"faults": [{"path": "^/images/", "chunkSize": 200, "chunkDelayMs": 100}]})
        started = time.monotonic()
        blob = self.fetch(f"{self.base}/images/aurum-comp.png")
        chunks = -(-len(blob) // 200)
        self.assertGreaterEqual(chunks, 2)
        self.assertGreaterEqual(time.monotonic() - started, 0.1 * (chunks - 1))

    def test_connection_dropped_mid_body(self):
        self.control({"faults": [{"path": "^/files/", "dropAfter": 1000, "times": 1}]})
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        connection.request("GET", "/files/aurum-comp-1.4.0-windows.zip")
        response = connection.getresponse()
        announced = int(response.getheader("Content-Length"))
        with self.assertRaises(http.client.IncompleteRead) as caught:
            response.read()
        connection.close()
        self.assertEqual(len(caught.exception.partial), 1000)
        self.assertGreater(announced, 1000)
        self.assertEqual(len(self.fetch(f"{self.base}/files/aurum-comp-1.4.0-windows.zip")), announced)

    def test_byte_stream_with_and_without_length(self):
        size = 3 * 1048576 + 17
        status, headers, data = self.request("GET", f"/bytes/{size}")
        self.assertEqual((status, int(headers["Content-Length"]), len(data)), (200, size, size))
        self.assertEqual(data, bytes(i % 256 for i in range(size)))

        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        connection.request("GET", "/bytes/70000?length=0")
        response = connection.getresponse()
        self.assertIsNone(response.getheader("Content-Length"))
        self.assertEqual(response.read(), bytes(i % 256 for i in range(70000)))
        connection.close()

        self.control({"faults": [{"path": "^/bytes/", "dropAfter": 5000, "times": 1}]})
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        connection.request("GET", "/bytes/100000")
        response = connection.getresponse()
        with self.assertRaises(http.client.IncompleteRead) as caught:
            response.read()
        connection.close()
        self.assertEqual(len(caught.exception.partial), 5000)

    def test_redirect_chain(self):
        self.control({"faults": [{"path": "^/files/quill-meter", "redirects": 3, "times": 1}]})
        path, hops = "/files/quill-meter-1.0.1-windows.zip", 0
        while True:
            status, headers, data = self.request("GET", path)
            if status != 302:
                break
            hops += 1
            self.assertTrue(headers["Location"].startswith(self.base + "/"))
            path = headers["Location"][len(self.base):]
        self.assertEqual((status, hops), (200, 3))
        files = next(i for i in self.catalogue()["plugins"] if i["id"] == "quill-meter")["files"]
        self.assertEqual(sha256(data), files["windows"]["sha256"])
        self.assertEqual([e["status"] for e in self.requests_log()[:4]], [302, 302, 302, 200])

        self.control({"faults": [{"path": "^/files/", "redirects": 2, "status": 503}]})
        with self.assertRaises(urllib.error.HTTPError) as caught:
            urllib.request.urlopen(f"{self.base}/files/quill-meter-1.0.1-windows.zip", timeout=5)
        self.assertEqual(caught.exception.code, 503)

    def test_wrong_checksum(self):
        token = self.sign_in()["accessToken"]

        def answered(product_id, version):
            return self.api("GET", f"/products/{product_id}/versions/{version}/download",
                            token=token)[1]["data"]

        real = answered("aurum-comp", "1.4.0")
        self.assertEqual(sha256(self.fetch(real["url"])), real["sha256"])
        real_catalogue = self.catalogue()

        self.control({"wrongChecksum": ["aurum-comp"]})
        wrong = answered("aurum-comp", "1.4.0")
        self.assertRegex(wrong["sha256"], r"^[0-9a-f]{64}$")
        self.assertNotEqual(wrong["sha256"], real["sha256"])
        self.assertEqual(answered("velvet-verb", "2.1.0")["sha256"],
                         sha256(self.fetch(answered("velvet-verb", "2.1.0")["url"])))

        self.control({"wrongChecksum": True})
        changed = self.catalogue()
        self.assertNotEqual(changed["hub"]["files"]["windows"]["sha256"],
                            real_catalogue["hub"]["files"]["windows"]["sha256"])
        for old, new in zip(real_catalogue["themes"] + real_catalogue["projects"],
                            changed["themes"] + changed["projects"]):
            self.assertNotEqual(old["sha256"], new["sha256"])

        for form, pattern in (("short", r"^[0-9a-f]{63}$"), ("empty", r"^$")):
            self.control({"checksumForm": form})
            self.assertRegex(answered("aurum-comp", "1.4.0")["sha256"], pattern)


class StorageAndLogTest(ServerTestCase):
    def test_upload_round_trip(self):
        token = self.sign_in()["accessToken"]
        listed = self.api("GET", "/storage/projects", token=token)[1]["data"]["projects"]
        self.assertEqual(len(listed), 1)
        seeded = listed[0]
        status, _, blob = self.request("GET", f"{API}/storage/projects/{seeded['id']}/{seeded['sha256']}.zdp",
                                       headers={"Authorization": "Bearer " + token})
        self.assertEqual(status, 200)
        self.assertTrue(zdp_header_ok(blob))
        self.assertEqual(sha256(blob), seeded["sha256"])

        song = make_zdp(b"song")
        body, content_type = multipart([("name", None, b"My Song.zdp"), ("project", "My Song.zdp", song)])
        status, answer = self.api("POST", "/storage/projects/upload", body, token=token,
                                  headers={"Content-Type": content_type})
        self.assertEqual(status, 200, answer)
        project = answer["data"]["project"]
        self.assertRegex(project["id"], r"^[0-9a-f]{16}$")
        self.assertEqual((project["name"], project["sha256"]), ("My Song.zdp", sha256(song)))

        listed = self.api("GET", "/storage/projects", token=token)[1]["data"]["projects"]
        self.assertIn(project["id"], [p["id"] for p in listed])
        status, _, stored = self.request("GET", f"{API}/storage/projects/{project['id']}/{project['sha256']}.zdp",
                                         headers={"Authorization": "Bearer " + token})
        self.assertEqual((status, stored), (200, song))
        wrong_sha = "0" * 64
        self.assertEqual(self.api("GET", f"/storage/projects/{project['id']}/{wrong_sha}.zdp", token=token)[0], 404)

        upload = [e for e in self.requests_log() if e["path"].endswith("/upload")][0]
        self.assertIsNone(upload["body"])
        self.assertEqual([(p["name"], p["filename"], p["size"]) for p in upload["form"]],
                         [("name", None, len("My Song.zdp")), ("project", "My Song.zdp", len(song))])

        self.control({}, "/reset")
        token = self.sign_in()["accessToken"]
        listed = self.api("GET", "/storage/projects", token=token)[1]["data"]["projects"]
        self.assertEqual([p["id"] for p in listed], [seeded["id"]])

    def test_bad_uploads_are_refused(self):
        token = self.sign_in()["accessToken"]
        good = make_zdp(b"")
        cases = [
            ([("name", None, b"a.zdp"), ("project", "a.zdp", b"FLhd" + b"\x00" * 30)], "invalid_project"),
            ([("name", None, b"a.zdp"), ("project", "a.zdp", good[:21])], "invalid_project"),
            ([("project", "a.zdp", good)], "invalid_request"),
            ([("name", None, b"a.zdp")], "invalid_request"),
        ]
        for fields, code in cases:
            with self.subTest(fields=[f[0] for f in fields], code=code):
                body, content_type = multipart(fields)
                status, answer = self.api("POST", "/storage/projects/upload", body, token=token,
                                          headers={"Content-Type": content_type})
                self.assertEqual(status, 400)
                self.assertEqual(answer["error"]["code"], code)

    def test_request_log_keeps_headers_in_order(self):
        sent = [("Host", f"127.0.0.1:{self.port}"), ("Content-Type", "application/json"),
                ("Accept", "application/json"), ("X-Device-Id", "ab" * 32),
                ("X-Client-Version", "1.0.2"), ("Authorization", "Bearer xyz"),
                ("Content-Length", "2")]
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        connection.putrequest("POST", API + "/auth/refresh?x=1", skip_host=True, skip_accept_encoding=True)
        for name, value in sent:
            connection.putheader(name, value)
        connection.endheaders(b"{}")
        connection.getresponse().read()
        connection.close()
        self.request("GET", "/images/aurum-comp.png")
        self.request("GET", "/__control")

        log = self.requests_log()
        self.assertEqual(len(log), 2)
        first = log[0]
        self.assertEqual((first["method"], first["path"], first["body"], first["bodySize"], first["status"]),
                         ("POST", API + "/auth/refresh?x=1", "{}", 2, 401))
        self.assertEqual(first["headers"], [list(h) for h in sent])
        _, _, raw = self.request("GET", "/__control/requests?since=1")
        self.assertEqual([e["path"] for e in json.loads(raw)["data"]["requests"]], ["/images/aurum-comp.png"])


if __name__ == "__main__":
    unittest.main()
