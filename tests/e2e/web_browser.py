#!/usr/bin/python3
"""The web view in a real browser: headless Chromium driven through its DevTools protocol, as a
person at the billing office uses it. Logs in through the form (a wrong password first), opens
the controller list, a controller, a daily report for a period through the period form,
downloads the report's XLSX and PDF by their links, checks the session cookie the browser got,
logs out, and takes pictures of the pages (and the report page printed on A4).

usage: web_browser.py --url URL --user NAME --password PW --controller NAME --blank BLANK
                      --from DAY --to DAY --xlsx CLI_XLSX --pdf CLI_PDF --out DIR [--shots DIR]
The XLSX and PDF given are what kvarnik-cli's report --controller wrote for the same store;
the downloads must be byte for byte the same. Prints one line per check; exit 1 on a failure.
"""
import argparse
import base64
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.parse

import openpyxl
import websocket

TIMEOUT = 30


class Browser:
    """Headless Chromium with one page, spoken to over the browser's DevTools socket."""

    def __init__(self, profile, downloads):
        exe = shutil.which("chromium") or shutil.which("chromium-browser")
        if not exe:
            raise RuntimeError("chromium is not installed")
        args = [exe, "--headless=new", "--disable-gpu", "--no-first-run", "--no-default-browser-check",
                "--disable-extensions", "--disable-background-networking", "--disable-sync",
                "--remote-debugging-port=0", "--user-data-dir=" + profile, "--window-size=1280,900",
                "--lang=ru-RU", "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")   # Chromium's sandbox refuses to run as root
        self.log = open(os.path.join(profile, "..", "chromium.log"), "w")
        self.proc = subprocess.Popen(args, stdout=self.log, stderr=self.log, start_new_session=True)
        port_file = os.path.join(profile, "DevToolsActivePort")
        deadline = time.time() + TIMEOUT
        while not (os.path.exists(port_file) and len(open(port_file).read().split("\n")) >= 2):
            if time.time() > deadline or self.proc.poll() is not None:
                raise RuntimeError("chromium did not open its DevTools port")
            time.sleep(0.1)
        port, path = open(port_file).read().split("\n")[:2]
        self.ws = websocket.create_connection("ws://127.0.0.1:%s%s" % (port, path), timeout=TIMEOUT,
                                              suppress_origin=True)
        self.next_id = 0
        self.events = []
        self.session = None
        self.call("Browser.setDownloadBehavior", behavior="allowAndName", downloadPath=downloads, eventsEnabled=True,
                  browser=True)
        target = self.call("Target.createTarget", url="about:blank", browser=True)["targetId"]
        self.session = self.call("Target.attachToTarget", targetId=target, flatten=True, browser=True)["sessionId"]
        for domain in ("Page", "Network", "Runtime"):
            self.call(domain + ".enable")

    def close(self):
        try:
            self.ws.close()
        except Exception:
            pass
        try:
            os.killpg(self.proc.pid, signal.SIGTERM)
            self.proc.wait(10)
        except Exception:
            self.proc.kill()
        self.log.close()

    def _receive(self):
        message = json.loads(self.ws.recv())
        if "id" not in message:
            self.events.append(message)
        return message

    def call(self, method, browser=False, **params):
        self.next_id += 1
        request = {"id": self.next_id, "method": method, "params": params}
        if self.session and not browser:
            request["sessionId"] = self.session
        self.ws.send(json.dumps(request))
        while True:
            message = self._receive()
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise RuntimeError("%s: %s" % (method, message["error"].get("message")))
                return message.get("result", {})

    def wait_event(self, method, match=lambda params: True, timeout=TIMEOUT):
        deadline = time.time() + timeout
        while True:
            for i, event in enumerate(self.events):
                if event["method"] == method and match(event.get("params", {})):
                    del self.events[: i + 1]
                    return event["params"]
            if time.time() > deadline:
                raise RuntimeError("no %s within %d s" % (method, timeout))
            self._receive()

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError("script failed: %s" % result["exceptionDetails"].get("text"))
        return result["result"].get("value")

    def loads(self, action):
        """Runs the action (a script that navigates) and waits for the new page to load."""
        self.events.clear()
        action()
        self.wait_event("Page.loadEventFired")

    def goto(self, url):
        self.loads(lambda: self.call("Page.navigate", url=url))

    def click(self, selector):
        self.evaluate("document.querySelector(%s).click()" % json.dumps(selector))

    def screenshot(self, path):
        """The whole page, also what lies below the window's edge."""
        size = self.call("Page.getLayoutMetrics")["cssContentSize"]
        shot = self.call("Page.captureScreenshot", format="png", captureBeyondViewport=True,
                         clip={"x": 0, "y": 0, "width": size["width"], "height": size["height"], "scale": 1})
        with open(path, "wb") as f:
            f.write(base64.b64decode(shot["data"]))

    def print_a4(self, path):
        """The page as its print dialog would print it on A4, in the orientation its style asks."""
        pdf = self.call("Page.printToPDF", paperWidth=8.27, paperHeight=11.69, preferCSSPageSize=True,
                        printBackground=True)
        with open(path, "wb") as f:
            f.write(base64.b64decode(pdf["data"]))


class Checks:
    def __init__(self):
        self.failed = 0

    def __call__(self, name, condition, detail=""):
        if condition:
            print("ok   " + name)
        else:
            print("FAIL %s%s" % (name, (": " + str(detail)) if detail else ""))
            self.failed += 1
        sys.stdout.flush()
        return condition


def download(browser, selector, folder, check, name):
    """Clicks the download link and waits for the browser to save the file; returns its path."""
    browser.events.clear()
    browser.click(selector)
    began = browser.wait_event("Browser.downloadWillBegin")
    done = browser.wait_event("Browser.downloadProgress",
                              lambda p: p["guid"] == began["guid"] and p["state"] in ("completed", "canceled"))
    check(name + " is downloaded as " + began["suggestedFilename"], done["state"] == "completed", done["state"])
    return os.path.join(folder, began["guid"]), began["suggestedFilename"]


def main():
    ap = argparse.ArgumentParser()
    for option in ("url", "user", "password", "controller", "blank", "from", "to", "xlsx", "pdf", "out"):
        ap.add_argument("--" + option, required=True)
    ap.add_argument("--shots")
    a = ap.parse_args()
    base = a.url.rstrip("/")
    shots = a.shots or a.out
    os.makedirs(shots, exist_ok=True)
    downloads = os.path.join(a.out, "downloads")
    os.makedirs(downloads, exist_ok=True)
    check = Checks()
    browser = Browser(tempfile.mkdtemp(dir=a.out, prefix="profile."), downloads)
    try:
        path = lambda: urllib.parse.urlsplit(browser.evaluate("location.href")).path
        text = lambda: browser.evaluate("document.body.innerText")

        # Without a session every page leads to the login form.
        browser.goto(base + "/")
        check("the list without a session leads to the login form", path() == "/login", path())
        check("the login form has the user, the password and \"Войти\"",
              browser.evaluate("!!document.querySelector('form[method=post][action=\"/login\"] input[name=user]')"
                               " && document.querySelector('input[name=password]').type == 'password'"
                               " && /Войти/.test(document.querySelector('form').innerText"
                               " + [...document.querySelectorAll('form [type=submit]')].map(b => b.value).join(' '))"))
        browser.screenshot(os.path.join(shots, "web-login.png"))

        def log_in(password):
            browser.evaluate("document.querySelector('input[name=user]').value = %s;"
                             "document.querySelector('input[name=password]').value = %s"
                             % (json.dumps(a.user), json.dumps(password)))
            browser.loads(lambda: browser.evaluate("document.querySelector('form').requestSubmit()"))

        log_in(a.password + "x")
        check("a wrong password is refused with the form again", path() == "/login"
              and "Неверное имя или пароль" in text(), text()[:200])
        check("a refused login gives no session",
              not [c for c in browser.call("Network.getCookies")["cookies"] if c["name"] == "kvsession"])
        log_in(a.password)
        check("the right password opens the list of controllers", path() == "/", path())

        cookies = [c for c in browser.call("Network.getCookies")["cookies"] if c["name"] == "kvsession"]
        cookie = cookies[0] if cookies else {}
        check("the session cookie is HttpOnly and SameSite=Strict, for the whole site",
              cookie.get("httpOnly") is True and cookie.get("sameSite") == "Strict" and cookie.get("path") == "/",
              cookie)
        check("the session cookie expires within a working day",
              not cookie.get("session", True) and 0 < cookie.get("expires", 0) - time.time() <= 8 * 3600 + 60,
              cookie.get("expires"))
        check("the page's script cannot read the session", "kvsession" not in browser.evaluate("document.cookie"))

        check("the list names the controller", a.controller in text(), text()[:300])
        browser.screenshot(os.path.join(shots, "web-controllers.png"))

        # The controller's link, found by its text as a person finds it.
        link = browser.evaluate("[...document.querySelectorAll('a')].findIndex(e => e.textContent.trim() == %s)"
                                % json.dumps(a.controller))
        check("the controller's name is a link", link is not None and link >= 0)
        browser.loads(lambda: browser.evaluate("document.querySelectorAll('a')[%d].click()" % link))
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(browser.evaluate("location.href")).query)
        check("the link opens the controller's page", path() == "/controller" and query.get("name") == [a.controller],
              browser.evaluate("location.href"))
        check("the controller's page offers the blank", a.blank in text(), text()[:300])
        browser.screenshot(os.path.join(shots, "web-controller.png"))

        # The blank's period form: the two dates typed in, then its button.
        form = browser.evaluate("[...document.querySelectorAll('form')].findIndex(f => f.elements.blank"
                                " && f.elements.blank.value == %s)" % json.dumps(a.blank))
        check("the blank has a period form", form is not None and form >= 0)
        browser.evaluate("(f => { f.elements['from'].value = %s; f.elements['to'].value = %s })"
                         "(document.querySelectorAll('form')[%d])" % (json.dumps(a.__dict__["from"]), json.dumps(a.to), form))
        browser.loads(lambda: browser.evaluate("document.querySelectorAll('form')[%d].requestSubmit()" % form))
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(browser.evaluate("location.href")).query)
        check("the form opens the report for the period", path() == "/report" and query.get("blank") == [a.blank]
              and query.get("from") == [a.__dict__["from"]] and query.get("to") == [a.to], browser.evaluate("location.href"))
        check("the report page holds the report table with its total row",
              browser.evaluate("!!document.querySelector('table') && /За \\d+ (день|дня|дней) :/"
                               ".test(document.querySelector('table').innerText)"), text()[:400])
        browser.screenshot(os.path.join(shots, "web-report.png"))
        browser.print_a4(os.path.join(a.out, "web-report-print.pdf"))
        info = subprocess.run(["pdfinfo", os.path.join(a.out, "web-report-print.pdf")], capture_output=True, text=True).stdout
        size = [line for line in info.splitlines() if line.startswith("Page size:")]
        check("the report page prints on A4", size and size[0].endswith("(A4)"), size)
        printed = subprocess.run(["pdftotext", "-layout", os.path.join(a.out, "web-report-print.pdf"), "-"],
                                 capture_output=True, text=True).stdout
        first_row = time.strftime("%d.%m.%y", time.strptime(a.__dict__["from"], "%Y-%m-%d"))
        check("the printed page holds the report's rows and total", first_row in printed and "За " in printed,
              printed[:300])
        subprocess.run(["pdftoppm", "-png", "-r", "60", "-f", "1", "-l", "1", "-singlefile",
                        os.path.join(a.out, "web-report-print.pdf"), os.path.join(shots, "web-report-print")])

        # The downloads, by their links on the report page.
        for fmt, cli_file in (("xlsx", a.xlsx), ("pdf", a.pdf)):
            selector = "a[href*='format=%s']" % fmt
            check("the report page links its %s" % fmt.upper(),
                  browser.evaluate("!!document.querySelector(%s)" % json.dumps(selector)))
            saved, suggested = download(browser, selector, downloads, check, fmt.upper())
            check(fmt.upper() + "'s file name ends ." + fmt, suggested.lower().endswith("." + fmt), suggested)
            got = open(saved, "rb").read() if os.path.exists(saved) else b""
            want = open(cli_file, "rb").read()
            check(fmt.upper() + " is byte for byte what kvarnik-cli writes", got == want,
                  "%d bytes against %d" % (len(got), len(want)))
            keep = os.path.join(a.out, "web-report." + fmt)
            if got:
                shutil.copyfile(saved, keep)
            if fmt == "xlsx":
                rows = []
                try:
                    rows = [r for r in openpyxl.load_workbook(keep).active.iter_rows(values_only=True)]
                except Exception as e:
                    rows = [str(e)]
                check("the XLSX opens with its rows and the total", any(r and any(isinstance(v, str) and v.startswith("За ")
                                                                                  for v in r) for r in rows), rows[:3])
            else:
                pdf_text = subprocess.run(["pdftotext", "-layout", keep, "-"], capture_output=True, text=True).stdout
                check("the PDF reads as the report", "За " in pdf_text, pdf_text[:300])

        # Logging out ends the session: the list asks for the login again.
        has_logout = browser.evaluate("!!document.querySelector('form[action=\"/logout\"]')")
        check("the page offers to log out", has_logout)
        if has_logout:
            browser.loads(lambda: browser.evaluate("document.querySelector('form[action=\"/logout\"]').requestSubmit()"))
            browser.goto(base + "/")
            check("after logging out the list asks for the login", path() == "/login", path())
    except (RuntimeError, websocket.WebSocketException) as e:
        # A step the page did not allow (no such element, no load): the rest cannot follow.
        check("the browser could go on", False, e)
    finally:
        browser.close()
    return 1 if check.failed else 0


if __name__ == "__main__":
    sys.exit(main())
