"""The simulator's page at /ui/, in headless Chromium, against a real
sorvane-sim driven through the plugin."""

import re
import shutil

from selenium.common.exceptions import NoAlertPresentException
from selenium.webdriver.common.by import By

from harness import README_SCREENSHOT, SETTINGS, PageTest, percent

PHASES = ["rampup", "test", "rampdown"]
SECURITY_HEADERS = {
    "content-security-policy": "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
                               "img-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'",
    "x-content-type-options": "nosniff",
    "cache-control": "no-store",
    "referrer-policy": "no-referrer",
}
# The space the seeded deployments go to; it sorts before the session's.
OTHER_SPACE = "aaaaaaaa-0000-4000-8000-000000000001"


def status_classes(article):
    return [c for c in article["classes"] if c.startswith("status-")]


def shows_status(status_class, text, marked):
    """A check that an article carries exactly this status."""
    return lambda a: (status_classes(a) == [status_class] and a["status"] == text
                      and ("marked" in a["classes"]) == marked)


class DeploymentsPage(PageTest):

    def test_manual_deployment_follows_the_plugin(self):
        self.start_sim("--time-scale=60")
        self.open_page()
        self.wait_until('"No deployments yet."', lambda s: not s["articles"] and s["empty"]["shown"]
                        and s["empty"]["text"] == "No deployments yet.")

        dep = self.create("web-v1", "web-v2", "--label", "web-v2", "--manual")
        a = self.wait_article(dep, "phase rampup", lambda a: a["phase"] == "rampup")
        self.assertEqual(a["label"], "web-v2")
        self.assertEqual(a["id"], dep)
        self.assertEqual(a["description"], "")
        self.assertEqual(a["transition"], "manual")
        self.assertEqual(a["algorithm"], "rb")
        self.assertEqual(a["routes"], "web-v1.sim.local")
        self.assertIn("web-v1", a["original"]["label"])
        self.assertIn("web-v2", a["successor"]["label"])
        self.assertEqual([b["phase"] for b in a["bars"]], PHASES)
        self.assertEqual(a["bars"][0]["state"], "current")
        self.assertTrue(shows_status("status-in-progress", "in_progress", False)(a), a)
        self.assertEqual(a["space"], self.session.space)
        snap = self.snapshot()
        self.assertFalse(snap["empty"]["shown"], "#empty is still shown beside a deployment")
        self.assertEqual([s["space"] for s in snap["sections"]], [self.session.space])
        self.assertIn(self.session.space, snap["sections"][0]["heading"])

        # A reload, or an article made anew, would lose these.
        self.driver.execute_script(
            "window.__sorvaneMarker = 'before';"
            "document.querySelector('article.deployment[data-id=\"' + arguments[0] + '\"]').__sorvaneKept = true;",
            dep)
        self.sorvane("advance", "web-v2")
        a = self.wait_article(dep, "phase test", lambda a: a["phase"] == "test", timeout=2)
        self.assertEqual(self.snapshot()["marker"], "before", "the page was loaded again")
        self.assertTrue(a["kept"], "the article was made anew instead of updated in place")
        self.assertEqual([b["state"] for b in a["bars"]], ["done", "current", "to come"])
        self.assertEqual(percent(a["bars"][0]["width"]), 100)

        self.sorvane("pause", "web-v2")
        self.wait_article(dep, "it paused and marked", shows_status("status-paused", "paused", True), timeout=2)

        self.sorvane("delete", "web-v2", "--force")
        self.wait_until("the article gone and the empty note back",
                        lambda s: dep not in s["articles"] and s["empty"]["shown"], timeout=2)
        self.assertEqual(self.snapshot()["marker"], "before", "the page was loaded again")

    def test_automatic_deployment_moves_on_by_itself(self):
        self.start_sim("--time-scale=60")
        self.open_page()
        self.wait_until("the time scale", lambda s: re.search(r"(?<![\d.])60(?![\d.])", s["time_scale"] or ""))
        # rorb moves one instance at a time from the original group to the
        # successor during Rampup: four minutes, four real seconds.
        dep = self.create("api-v1", "api-v2", "--label", "api-v2", "--algorithm", "rorb",
                          "--rampup", "4m", "--test", "10m", "--rampdown", "1m")
        widths, shares = [], set()

        def in_test(snap):
            a = snap["articles"].get(dep)
            if a is None or a["phase"] == "rampup":
                if a is not None:
                    widths.append(percent(a["bars"][0]["width"]))
                    shares.add((a["original"]["up"], a["successor"]["up"]))
                return None
            return a if a["phase"] == "test" else None

        a = self.wait_until("phase test", in_test, timeout=12)
        seen = [w for w in widths if w is not None]
        self.assertEqual(seen, sorted(seen), f"the rampup bar went back: {widths}")
        self.assertGreaterEqual(len({w for w in seen if 0 < w < 100}), 2,
                                f"the rampup bar did not grow step by step: {widths}")
        self.assertTrue(any(0 < orig < 4 and succ > 0 for orig, succ in shares),
                        f"no moment with instances in both groups: {sorted(shares)}")
        self.assertTrue(all(orig + succ == 4 for orig, succ in shares),
                        f"rorb runs four instances in all: {sorted(shares)}")

        self.assertEqual(a["transition"], "automatic")
        self.assertEqual(a["algorithm"], "rorb")
        self.assertEqual([b["state"] for b in a["bars"]], ["done", "current", "to come"])
        self.assertEqual(percent(a["bars"][0]["width"]), 100)
        self.assertTrue(a["bars"][0]["text"].startswith("completed in"), a["bars"][0])
        self.assertEqual((a["original"]["up"], a["successor"]["up"]), (0, 4))
        self.assertEqual((a["original"]["instances"], a["successor"]["instances"]), (4, 4))
        self.assertRegex(a["original"]["count"], r"(?<!\d)0(?!\d)")
        self.assertRegex(a["successor"]["count"], r"(?<!\d)4(?!\d)")
        self.wait_article(dep, "the test bar moving", lambda a: (percent(a["bars"][1]["width"]) or 0) > 0)

    def test_paused_failed_and_rolled_back_are_marked(self):
        # ABORTING lasts 150 simulated seconds: 2.5 real ones.
        self.start_sim("--time-scale=60", "--abort-seconds=150")
        for label in ("steady", "held", "broken", "broken-plain", "back"):
            self.create(f"{label}-v1", f"{label}-v2", "--label", label, "--manual")
        self.create("done-v1", "done-v2", "--label", "done", "--rampup", "1s", "--test", "1s", "--rampdown", "1s")
        self.sorvane("pause", "held")
        self.fail_deployment("broken", "disk full on cell 3")
        self.fail_deployment("broken-plain")
        ids = {d["label"]: d["id"] for s in self.http("GET", "/ui/api/deployments").json()["spaces"]
               for d in s["deployments"]}
        self.open_page()

        cases = [
            # label, status class, status text, marked, status messages
            ("steady", "status-in-progress", "in_progress", False, []),
            ("held", "status-paused", "paused", True, []),
            ("broken", "status-failed", "failed", True, ["disk full on cell 3"]),
            ("broken-plain", "status-failed", "failed", True, ["Deployment failed"]),
            ("done", "status-completed", "completed", False, []),
        ]
        for label, status_class, text, marked, messages in cases:
            with self.subTest(label):
                a = self.wait_article(ids[label], f"{label} as {text}", shows_status(status_class, text, marked))
                self.assertEqual(a["messages"], messages)

        self.sorvane("rollback", "back")
        self.wait_article(ids["back"], "it rolling back", shows_status("status-aborting", "rolling back", True),
                          timeout=2)
        a = self.wait_article(ids["back"], "it rolled back", shows_status("status-aborted", "rolled back", True))
        self.assertEqual(a["messages"], ["Rollback requested in phase Rampup"])

    def test_hostile_text_shows_as_text(self):
        self.start_sim("--time-scale=60")
        label = "<img src=x onerror=alert(1)>"
        description = "<script>window.__sorvanePwned = 1</script>"
        message = "<img src=y onerror=alert(2)>"
        dep = self.create("<b>a</b>", 'x"&<i>', "--label", label, "-d", description, "--manual")
        self.fail_deployment(dep, message)
        self.open_page()
        a = self.wait_article(dep, "the failed deployment", lambda a: a["status"] == "failed")
        self.assertEqual(a["label"], label)
        self.assertEqual(a["description"], description)
        self.assertEqual(a["routes"], "<b>a</b>.sim.local")
        self.assertIn("<b>a</b>", a["original"]["label"])
        self.assertIn('x"&<i>', a["successor"]["label"])
        self.assertEqual(a["messages"], [message])
        with self.assertRaises(NoAlertPresentException, msg="the page opened an alert"):
            self.driver.switch_to.alert.text
        made = self.driver.execute_script("""
            return {
              images: [...document.images].map((i) => i.getAttribute('src')).filter((s) => s === 'x' || s === 'y'),
              scripts: [...document.scripts].map((s) => s.getAttribute('src') || 'inline: ' + s.textContent)
                .filter((s) => !/(^|\\/)page\\.js$/.test(s)),
              bold: [...document.querySelectorAll('article b')].filter((b) => b.textContent === 'a').length,
              ran: window.__sorvanePwned !== undefined,
            };""")
        self.assertEqual(made, {"images": [], "scripts": [], "bold": 0, "ran": False})

    def test_token_form(self):
        self.allowed_console = (r"status of 401",)
        self.start_sim("--time-scale=60", tokens=True)
        dep = self.create("web-v1", "web-v2", "--label", "web-v2", "--manual")
        token = self.session.token

        answer = self.http("GET", "/ui/api/deployments")
        self.assertEqual(answer.status, 401)
        self.assertEqual(answer.json()["statusText"], "Unauthorized")
        self.assertTrue(answer.json()["message"])
        self.assertEqual(self.http("GET", "/ui/api/deployments", token="not-" + token).status, 401)
        self.assertIn(dep, self.http("GET", "/ui/api/deployments", token=token).body)
        for path in ("/ui/", "/ui/page.js", "/ui/page.css"):
            with self.subTest(path):
                self.assertEqual(self.http("GET", path).status, 200)
        self.assertEqual(self.http("PUT", f"/admin/{self.session.space}/update/web-v2/fail/").status, 401)
        self.fail_deployment("web-v2", "failed behind a token")

        self.open_page()
        self.wait_until("the token form", lambda s: s["token_form"]["shown"] and s["token_form"]["message"]
                        == "This simulator accepts only its own tokens: enter one.")
        field = self.driver.find_element(By.CSS_SELECTOR, "#token-form input#token")
        self.assertEqual(field.get_attribute("type"), "password")
        self.assertEqual(self.snapshot()["articles"], {})

        field.send_keys("not-" + token)
        self.driver.find_element(By.ID, "token-submit").click()
        snap = self.wait_until("the refusal", lambda s: s["token_form"]["shown"] and s["token_form"]["message"]
                               == "That token was not accepted." and s)
        self.assertEqual(snap["articles"], {})

        field = self.driver.find_element(By.CSS_SELECTOR, "#token-form input#token")
        field.clear()
        field.send_keys(token)
        self.driver.find_element(By.ID, "token-submit").click()
        a = self.wait_article(dep, "the deployment", lambda a: a["label"] == "web-v2")
        self.assertEqual((a["status"], a["messages"]), ("failed", ["failed behind a token"]))
        snap = self.snapshot()
        self.assertFalse(snap["token_form"]["shown"], "the token form is still shown")
        kept = self.driver.execute_script(
            "return [localStorage.length, sessionStorage.length, document.cookie, location.href]")
        self.assertEqual(kept[:3], [0, 0, ""], "the token is kept beyond the page's memory")
        self.assertNotIn(token, kept[3])

    def test_service_info_names_the_page(self):
        cases = [
            # simulator flags, the line service-info prints (PORT: the simulator's)
            ((), "UI endpoint: http://127.0.0.1:PORT/ui/"),
            (("--ui-url=",), None),
            (("--ui-endpoint=",), None),
            (("--ui-url=https://ui.example.com/deployments/",), "UI endpoint: https://ui.example.com/deployments/"),
        ]
        for flags, line in cases:
            with self.subTest(flags=flags):
                sim = self.start_sim("--time-scale=60", *flags)
                out = self.sorvane("service-info").stdout
                lines = [l for l in out.splitlines() if l.startswith("UI endpoint:")]
                if line is None:
                    self.assertEqual(lines, [], out)
                    for path in ("/ui/", "/ui/page.js", "/ui/api/deployments"):
                        self.assertEqual(self.http("GET", path).status, 404, path)
                else:
                    self.assertEqual(lines, [line.replace("PORT", str(sim.port))], out)
                if "PORT" in (line or ""):
                    # The address it names is the page.
                    self.open_url(lines[0].split(": ", 1)[1])
                    self.wait_until("the empty page", lambda s: s["empty"]["shown"])
                    self.leave_page()
                self.stop_sim(sim)

    def test_routes_and_headers(self):
        self.start_sim("--time-scale=60")
        answer = self.http("GET", "/ui")
        self.assertEqual(answer.status, 301)
        self.assertEqual(answer.header("location"), "/ui/")
        cases = [
            ("/ui/", "text/html; charset=utf-8"),
            ("/ui/page.css", "text/css; charset=utf-8"),
            ("/ui/page.js", "text/javascript; charset=utf-8"),
            ("/ui/icon.svg", "image/svg+xml"),
            ("/ui/api/deployments", "application/json"),
        ]
        for path, content_type in cases:
            with self.subTest(path):
                answer = self.http("GET", path)
                self.assertEqual(answer.status, 200)
                if "charset" in content_type:
                    self.assertEqual(answer.header("content-type"), content_type)
                else:
                    self.assertEqual(answer.header("content-type").split(";")[0], content_type)
                for name, value in SECURITY_HEADERS.items():
                    self.assertEqual(answer.header(name), value, name)
        for path in ("/ui/index.htm", "/ui/page.js.map", "/ui/api/other"):
            with self.subTest(path):
                self.assertEqual(self.http("GET", path).status, 404)
        # Loaded under its policy, the page breaks none of it: the console
        # would say so.
        self.open_page()
        self.wait_until("the empty page", lambda s: s["empty"]["shown"])

    def test_spaces_and_the_latest_200(self):
        self.start_sim("--time-scale=60", "--seed=205", f"--seed-space={OTHER_SPACE}")
        dep = self.create("web-v1", "web-v2", "--label", "web-v2")
        space = self.session.space

        listing = self.http("GET", "/ui/api/deployments").json()
        self.assertEqual(listing["time_scale"], 60)
        self.assertEqual([s["space"] for s in listing["spaces"]], [OTHER_SPACE, space])
        seeded, ours = listing["spaces"]
        self.assertEqual(seeded["total"], 205)
        self.assertEqual([d["label"] for d in seeded["deployments"]], [f"seed-{n}" for n in range(6, 206)])
        self.assertEqual(ours["total"], 1)
        d = ours["deployments"][0]
        self.assertEqual((d["id"], d["label"], d["status"], d["status_text"], d["phase"], d["manual"]),
                         (dep, "web-v2", "IN_PROGRESS", "in_progress", "rampup", False))
        self.assertEqual([p["name"] for p in d["phases"]], PHASES)
        self.assertEqual([s["space"] for s in self.http("GET", f"/ui/api/deployments?space={space}").json()["spaces"]],
                         [space])
        self.assertEqual(self.http("GET", "/ui/api/deployments?space=cccccccc-0000-4000-8000-000000000003")
                         .json()["spaces"], [])

        self.open_page()
        snap = self.wait_until("both spaces", lambda s: [x["articles"] for x in s["sections"]] == [200, 1] and s,
                               timeout=10)
        self.assertEqual([x["space"] for x in snap["sections"]], [OTHER_SPACE, space])
        # Read as text, the id and the count stay apart.
        self.assertIn(f"{OTHER_SPACE} 200 of 205", snap["sections"][0]["heading"])
        self.assertNotIn(" of ", snap["sections"][1]["heading"])
        self.assertEqual(snap["order"][:2], [seeded["deployments"][0]["id"], seeded["deployments"][1]["id"]])

        self.driver.get(f"{self.sim.url}/ui/?space={space}")
        self.wait_until("the one space", lambda s: [x["space"] for x in s["sections"]] == [space]
                        and list(s["articles"]) == [dep])

    def test_poll_failure_is_shown_and_cleared(self):
        self.allowed_console = (r"ERR_CONNECTION_REFUSED", r"Failed to fetch")
        sim = self.start_sim("--time-scale=60")
        dep = self.create("web-v1", "web-v2", "--label", "web-v2", "--manual")
        self.open_page()
        self.wait_article(dep, "the deployment", lambda a: a["label"] == "web-v2")
        self.assertFalse(self.snapshot()["error"]["shown"], "#error is shown while all is well")
        self.assertEqual(self.console_errors(), [])

        self.stop_sim(sim)
        self.wait_until("an error", lambda s: s["error"]["shown"] and s["error"]["text"], timeout=3)
        # A new simulator on the same address, with nothing in it.
        self.start_sim("--time-scale=60", port=sim.port)
        self.wait_until("the error gone, and no deployment", lambda s: not s["error"]["shown"]
                        and not s["articles"] and s["empty"]["shown"], timeout=5)

    # The README's picture: one space, in the middle of things.
    def test_scene_in_the_middle_of_a_deployment(self):
        self.start_sim("--time-scale=60")
        web = self.create("web-v1", "web-v2", "--label", "web-v2", "-d", "Storefront with the new checkout",
                          "--rampup", "1m", "--test", "10m", "--rampdown", "2m")
        api = self.create("api-v1", "api-v2", "--label", "api-v2", "-d", "API gateway, resource optimized",
                          "--manual", "--algorithm", "rorb", "--test", "5m")
        self.sorvane("advance", "api-v2")
        search = self.create("search-v1", "search-v2", "--label", "search-v2", "-d", "Search index service",
                             "--manual")
        self.sorvane("rollback", "search-v2")
        billing = self.create("billing-v1", "billing-v2", "--label", "billing-v2", "-d", "Billing worker",
                              "--rampup", "4m")

        self.open_page()
        self.wait_article(web, "web-v2 well into its test phase",
                          lambda a: a["phase"] == "test" and (percent(a["bars"][1]["width"]) or 0) >= 15, timeout=8)
        # Stopped part of the way through their phases.
        self.sorvane("pause", "api-v2")
        self.fail_deployment("billing-v2", "Health check failed: 3 of 4 instances of billing-v2 crashed")
        self.wait_article(api, "api-v2 paused", shows_status("status-paused", "paused", True))
        self.wait_article(search, "search-v2 rolled back", shows_status("status-aborted", "rolled back", True))
        self.wait_article(billing, "billing-v2 failed", shows_status("status-failed", "failed", True))
        self.assertEqual(self.snapshot()["order"], [web, api, search, billing])

        shot = SETTINGS.out_dir / f"{self.name}.png"
        self.screenshot(shot)
        self.screenshot_taken = True
        if SETTINGS.update_readme_screenshot:
            README_SCREENSHOT.parent.mkdir(exist_ok=True)
            shutil.copy(shot, README_SCREENSHOT)
            self.log.write(f"copied the screenshot to {README_SCREENSHOT}")
