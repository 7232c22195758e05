"""What the browser tests of the simulator's page stand on: a throw-away
logged-in session, simulators on free ports, the plugin, and a headless
Chromium driven through Selenium. Each test writes its log (commands and
their output, the simulator's log, the browser's console) and a screenshot
into the output folder, whether it passes or not.

Settings come from run.py or from the environment:
  SORVANE_BUILD_DIR      the build folder (default: build)
  SORVANE_BROWSER_OUT    the output folder (default: BUILD/browser-tests)
  SORVANE_UPDATE_README_SCREENSHOT=1  copy the scene's screenshot to docs/
  SORVANE_CHROMIUM, SORVANE_CHROMEDRIVER  the browser and its driver
"""

import atexit
import http.client
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from selenium import webdriver
from selenium.common.exceptions import NoAlertPresentException, WebDriverException
from selenium.webdriver.chrome.service import Service

REPO = Path(__file__).resolve().parents[2]


class Settings:
    def __init__(self):
        self.build_dir = Path(os.environ.get("SORVANE_BUILD_DIR", "build"))
        out = os.environ.get("SORVANE_BROWSER_OUT")
        self.out_dir = Path(out) if out else None
        self.update_readme_screenshot = os.environ.get("SORVANE_UPDATE_README_SCREENSHOT", "") not in ("", "0", "false")
        self.chromium = os.environ.get("SORVANE_CHROMIUM") or shutil.which("chromium") or "/usr/bin/chromium"
        self.chromedriver = (os.environ.get("SORVANE_CHROMEDRIVER") or shutil.which("chromedriver")
                             or "/usr/bin/chromedriver")

    def resolve(self):
        if not self.build_dir.is_absolute():
            self.build_dir = REPO / self.build_dir
        if self.out_dir is None:
            self.out_dir = self.build_dir / "browser-tests"
        elif not self.out_dir.is_absolute():
            self.out_dir = Path.cwd() / self.out_dir
        self.out_dir.mkdir(parents=True, exist_ok=True)
        return self


SETTINGS = Settings()

# Whatever is still running when the run ends early (an interrupt, a
# SIGTERM that run.py turns into an exit) is stopped here.
_running = set()


@atexit.register
def _stop_leftovers():
    for thing in list(_running):
        try:
            thing.quit() if hasattr(thing, "quit") else thing.stop()
        except Exception:
            pass

# The scene the README shows.
README_SCREENSHOT = REPO / "docs" / "simulator-page.png"

# One round trip that reads what the tests look at on the page. textContent
# (not innerText) so that what is checked is the text the page put there.
SNAPSHOT_JS = r"""
const shown = (el) => !!el && !el.hidden && el.getClientRects().length > 0 &&
  getComputedStyle(el).visibility !== 'hidden';
const text = (root, sel) => { const el = root.querySelector(sel); return el ? el.textContent.trim() : null; };
const byId = (id) => document.getElementById(id);
const group = (a, which) => {
  const g = a.querySelector('.group.' + which);
  if (!g) return null;
  return {label: text(g, '.group-label'), count: text(g, '.count'),
          instances: g.querySelectorAll('.instance').length,
          up: g.querySelectorAll('.instance.up').length};
};
const articles = {};
const order = [];
for (const a of document.querySelectorAll('article.deployment')) {
  const id = a.dataset.id;
  order.push(id);
  const section = a.closest('section.space');
  articles[id] = {
    classes: [...a.classList].sort(),
    space: section ? section.dataset.space : null,
    label: text(a, '.label'), id: text(a, '.id'), description: text(a, '.description'),
    status: text(a, '.status'), phase: text(a, '.phase'), remaining: text(a, '.remaining'),
    routes: text(a, '.routes'), algorithm: text(a, '.algorithm'), transition: text(a, '.transition'),
    bars: [...a.querySelectorAll('.phase-bar')].map((b) => {
      const fill = b.querySelector('.phase-fill');
      return {phase: b.dataset.phase, state: b.dataset.state, name: text(b, '.phase-name'),
              width: fill ? fill.style.width : null, text: text(b, '.phase-text')};
    }),
    original: group(a, 'original'), successor: group(a, 'successor'),
    messages: [...a.querySelectorAll('.messages li')].map((li) => li.textContent.trim()),
    kept: a.__sorvaneKept === true,
  };
}
const form = byId('token-form');
return {
  articles, order,
  sections: [...document.querySelectorAll('section.space')].map((s) => ({
    space: s.dataset.space, heading: text(s, 'h1, h2, h3, h4, .space-heading'),
    articles: s.querySelectorAll('article.deployment').length})),
  time_scale: byId('time-scale') ? byId('time-scale').textContent.trim() : null,
  error: {shown: shown(byId('error')), text: byId('error') ? byId('error').textContent.trim() : null},
  empty: {shown: shown(byId('empty')), text: byId('empty') ? byId('empty').textContent.trim() : null},
  token_form: {present: !!form, shown: shown(form),
               message: byId('token-message') ? byId('token-message').textContent.trim() : null},
  marker: window.__sorvaneMarker || null,
  href: location.href,
};
"""


def percent(width):
    """'40.5%' -> 40.5; None when the bar has no width in percent."""
    m = re.fullmatch(r"\s*([0-9.]+)%\s*", width or "")
    return float(m.group(1)) if m else None


class Log:
    def __init__(self, path):
        self.file = open(path, "w", encoding="utf-8")

    def write(self, text):
        self.file.write(text if text.endswith("\n") else text + "\n")
        self.file.flush()

    def section(self, title, body):
        self.write(f"== {title}")
        if body:
            self.write(body)

    def close(self):
        self.file.close()


class Simulator:
    """build/bin/sorvane-sim on a free port (or a given one); its standard
    output and log go to files in the test's work folder."""

    def __init__(self, test, name, args, port=0, tokens=False):
        self.test = test
        self.name = name
        self.tokens = tokens
        work = test.work
        self.port_file = work / f"{name}.port"
        self.out_path = work / f"{name}.out"
        self.log_path = work / f"{name}.log"
        self.port_file.unlink(missing_ok=True)
        cmd = [str(SETTINGS.build_dir / "bin" / "sorvane-sim"), f"--port={port}", f"--port-file={self.port_file}"]
        if tokens:
            cmd.append(f"--token-file={test.session.token_file}")
        cmd += list(args)
        test.log.write("$ " + " ".join(cmd))
        with open(self.out_path, "w") as out, open(self.log_path, "w") as log:
            self.proc = subprocess.Popen(cmd, stdout=out, stderr=log, stdin=subprocess.DEVNULL,
                                         env=test.session.env, cwd=work)
        _running.add(self)
        deadline = time.monotonic() + 30
        while not (self.port_file.exists() and self.port_file.read_text().strip()):
            if self.proc.poll() is not None:
                raise AssertionError(f"sorvane-sim ended with status {self.proc.returncode} at its start:\n"
                                     + self.log_path.read_text())
            if time.monotonic() > deadline:
                self.stop()
                raise AssertionError("sorvane-sim wrote no port within 30 s")
            time.sleep(0.05)
        self.port = int(self.port_file.read_text().strip())
        self.url = f"http://127.0.0.1:{self.port}"

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        _running.discard(self)

    def report(self):
        """The simulator's output and log, for the test's log."""
        out = self.out_path.read_text(errors="replace") if self.out_path.exists() else ""
        log = self.log_path.read_text(errors="replace") if self.log_path.exists() else ""
        return f"{out}{log}(exit status {self.proc.returncode})"


class Session:
    """A new home with a logged-in Cloud Foundry session and none of the
    user's settings, as scripts/lib/session.sh makes it."""

    def __init__(self, work):
        self.home = work / "home"
        (self.home / ".cf").mkdir(parents=True)
        config = REPO / "tests" / "vectors" / "cf_config_example_logged_in.json"
        shutil.copy(config, self.home / ".cf" / "config.json")
        data = json.loads(config.read_text())
        self.token = data["AccessToken"].removeprefix("bearer ")
        self.space = data["SpaceFields"]["Guid"]
        # The simulator reads it from a file only we can read, not from its
        # command line.
        self.token_file = work / "token"
        fd = os.open(self.token_file, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
        with os.fdopen(fd, "w") as f:
            f.write(self.token + "\n")
        env = dict(os.environ)
        for name in ("CF_HOME", "CORVALA_HOME", "CORVALA_TRACE", "CF_TRACE", "CV_SORVANE_ENDPOINT",
                     "LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES"):
            env.pop(name, None)
        env["HOME"] = str(self.home)
        env["CORVALA_COLOR"] = "false"
        self.env = env


class Answer:
    def __init__(self, status, headers, body):
        self.status = status
        self.headers = headers
        self.body = body

    def header(self, name):
        return self.headers.get(name.lower())

    def json(self):
        return json.loads(self.body)


class PageTest(unittest.TestCase):
    """A test with its own session, log and screenshot; the simulators it
    starts are stopped when it ends, however it ends. The tests of a class
    share one browser, started when the first needs it and stopped after
    the last: a start of Chromium costs more than most tests."""

    # Console messages this test expects (regular expressions): the
    # failed polls of a test that stops the simulator, say.
    allowed_console = ()
    _browser = None

    @classmethod
    def setUpClass(cls):
        cls._browser_dir = Path(tempfile.mkdtemp(prefix="sorvane-chromium-"))
        cls.addClassCleanup(shutil.rmtree, cls._browser_dir, True)
        cls.addClassCleanup(cls._quit_browser)

    @classmethod
    def _quit_browser(cls):
        browser, cls._browser = cls._browser, None
        if browser is not None:
            _running.discard(browser)
            browser.quit()

    def setUp(self):
        self.name = self.id().rsplit(".", 1)[-1]
        self.work = Path(tempfile.mkdtemp(prefix="sorvane-browser-"))
        self.addCleanup(shutil.rmtree, self.work, True)
        self.log = Log(SETTINGS.out_dir / f"{self.name}.log")
        self.addCleanup(self.log.close)
        self.session = Session(self.work)
        self.sims = []
        self.sim = None
        self.driver = None
        self.console = []
        self.screenshot_taken = False
        (SETTINGS.out_dir / f"{self.name}.png").unlink(missing_ok=True)
        self.addCleanup(self._finish)

    # -- the simulator and the plugin

    def start_sim(self, *args, port=0, tokens=False):
        """Starts a simulator; the plugin and the page use the latest one."""
        sim = Simulator(self, f"sim{len(self.sims) + 1}", args, port=port, tokens=tokens)
        self.sims.append(sim)
        self.sim = sim
        self.session.env["CV_SORVANE_ENDPOINT"] = sim.url
        return sim

    def stop_sim(self, sim):
        sim.stop()
        self.log.section(f"{sim.name} stopped", sim.report())

    def sorvane(self, *args, status=0):
        """Runs `corvala sorvane ARGS...`; its output and status go to the log."""
        cmd = [str(SETTINGS.build_dir / "bin" / "corvala"), "sorvane", *args]
        self.log.write("$ corvala sorvane " + " ".join(args))
        done = subprocess.run(cmd, env=self.session.env, cwd=self.work, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=60)
        self.log.write(done.stdout + done.stderr + f"(exit status {done.returncode})")
        if status is not None:
            self.assertEqual(done.returncode, status,
                             f"corvala sorvane {' '.join(args)}:\n{done.stdout}{done.stderr}")
        return done

    def create(self, *args):
        """Creates a deployment with `create ARGS... -q`; returns its id."""
        return self.sorvane("create", *args, "-q").stdout.strip()

    def http(self, method, path, body=None, token=None, sim=None):
        """One request to the simulator, redirects not followed."""
        sim = sim or self.sim
        conn = http.client.HTTPConnection("127.0.0.1", sim.port, timeout=10)
        headers = {}
        if token:
            headers["Authorization"] = f"Bearer {token}"
        if body is not None:
            body = json.dumps(body) if not isinstance(body, (str, bytes)) else body
            headers["Content-Type"] = "application/json"
        try:
            conn.request(method, path, body=body, headers=headers)
            res = conn.getresponse()
            answer = Answer(res.status, {k.lower(): v for k, v in res.getheaders()},
                            res.read().decode("utf-8", "replace"))
        finally:
            conn.close()
        self.log.write(f"{method} {path}" + (f" {body}" if body else "") + f" -> {answer.status} {answer.body[:300]}")
        return answer

    def fail_deployment(self, label, message=None):
        """Moves a deployment to FAILED through the simulator's admin route,
        which asks for a token when the simulator has tokens."""
        body = {"message": message} if message is not None else None
        token = self.session.token if self.sim.tokens else None
        answer = self.http("PUT", f"/admin/{self.session.space}/update/{label}/fail/", body=body, token=token)
        self.assertLess(answer.status, 300, answer.body)

    # -- the browser

    def open_page(self, path="/ui/"):
        self.open_url(self.sim.url + path)

    def open_url(self, url):
        if self.driver is None:
            self.driver = self._browser_for_test()
        self.driver.get(url)

    def _browser_for_test(self):
        cls = type(self)
        if cls._browser is not None:
            try:
                cls._browser.get("about:blank")
                cls._browser.get_log("browser")
            except WebDriverException as e:
                self.log.write(f"the browser of the tests before is gone ({e.msg}); starting another")
                try:
                    cls._quit_browser()
                except WebDriverException:
                    pass
        if cls._browser is None:
            cls._browser = self._start_browser()
        return cls._browser

    def _start_browser(self):
        folder = Path(tempfile.mkdtemp(prefix="browser-", dir=self._browser_dir))
        options = webdriver.ChromeOptions()
        options.binary_location = SETTINGS.chromium
        args = ["--headless=new", "--window-size=1280,900", "--disable-gpu", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--disable-quic", "--disable-dev-shm-usage", "--hide-scrollbars",
                f"--user-data-dir={folder / 'profile'}"]
        # Chromium will not start as root inside its sandbox.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            args.append("--no-sandbox")
        for arg in args:
            options.add_argument(arg)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        # An alert the page should never open stays open for the test to see.
        options.set_capability("unhandledPromptBehavior", "ignore")
        env = dict(self.session.env, HOME=str(folder))
        service = Service(executable_path=SETTINGS.chromedriver, log_path=str(folder / "chromedriver.log"), env=env)
        driver = webdriver.Chrome(service=service, options=options)
        _running.add(driver)
        try:
            # The window's frame takes part of 1280x900: make the page itself
            # that size.
            inner = driver.execute_script("return [window.innerWidth, window.innerHeight]")
            size = driver.get_window_size()
            driver.set_window_size(size["width"] + 1280 - inner[0], size["height"] + 900 - inner[1])
        except Exception:
            _running.discard(driver)
            driver.quit()
            raise
        return driver

    def leave_page(self):
        """Off the page, so that it polls no more: before its simulator
        stops, unless the test wants to see it fail."""
        if self.driver is not None:
            self.driver.get("about:blank")

    def snapshot(self):
        return self.driver.execute_script(SNAPSHOT_JS)

    def wait_until(self, what, check, timeout=5.0, interval=0.1):
        """Polls check(snapshot) until it answers something true, which it
        returns; fails after timeout seconds, naming what it waited for and
        showing the last snapshot."""
        deadline = time.monotonic() + timeout
        last, error = None, None
        while True:
            try:
                last = self.snapshot()
                value = check(last)
                if value:
                    return value
                error = None
            except (KeyError, TypeError, IndexError, WebDriverException) as e:
                error = e
            if time.monotonic() > deadline:
                break
            time.sleep(interval)
        detail = json.dumps(last, indent=1, ensure_ascii=False)
        if len(detail) > 6000:
            detail = detail[:6000] + "\n..."
        self.fail(f"the page did not show {what} within {timeout} s"
                  + (f" ({type(error).__name__}: {error})" if error else "") + f"; it showed:\n{detail}")

    def wait_article(self, deployment_id, what, check, timeout=5.0):
        """wait_until on one deployment's article; returns the article."""
        def found(snap):
            article = snap["articles"].get(deployment_id)
            return article if article is not None and check(article) else None
        return self.wait_until(f"{what} (deployment {deployment_id})", found, timeout)

    def drain_console(self):
        if self.driver is not None:
            self.console += self.driver.get_log("browser")
        return self.console

    def console_errors(self):
        return [e for e in self.drain_console()
                if e.get("level") == "SEVERE"
                and not any(re.search(p, e.get("message", "")) for p in self.allowed_console)]

    def screenshot(self, path):
        self.driver.save_screenshot(str(path))

    # -- the end of every test

    def _finish(self):
        problems = []
        errors = []
        if self.driver is not None:
            try:
                if not self.screenshot_taken:
                    self.screenshot(SETTINGS.out_dir / f"{self.name}.png")
            except WebDriverException as e:
                problems.append(f"screenshot: {e.msg}")
            try:
                errors = self.console_errors()
            except WebDriverException as e:
                problems.append(f"browser console: {e.msg}")
            self.log.section("browser console", "\n".join(
                f"{e.get('level')} {e.get('message')}" for e in self.console) or "(empty)")
            # Its polls end here, not in the next test's console.
            try:
                try:
                    self.driver.switch_to.alert.dismiss()
                except NoAlertPresentException:
                    pass
                self.leave_page()
            except WebDriverException as e:
                problems.append(f"leaving the page: {e.msg}")
                type(self)._quit_browser()
        for sim in self.sims:
            if sim.proc.returncode is None:
                sim.stop()
                self.log.section(f"{sim.name} log", sim.report())
        if errors:
            problems.append("errors in the browser console:\n" + "\n".join(e.get("message", "") for e in errors))
        if problems:
            raise AssertionError("; ".join(problems))
