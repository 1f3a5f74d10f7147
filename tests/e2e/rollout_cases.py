"""End-to-end case of staged rollout, channels, rings and pins under Wine: with a known
InstallId under HKLM, a page's control (cscript) and `zeltoupdate check` offer each setup of
a set of one-setup catalogues exactly when the rule says, under three machine policies; a
machine without the id gets the user's, made only when a setup needs it. Every visit and
check runs in one batch file (one Wine process); the catalogues come from the canned server.
The buckets are computed here, independently of the control (hashlib)."""
import datetime
import hashlib
import re

import scenario

INSTALL_ID = "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}"
POLICY_KEY = r"HKLM\Software\Velmora\ZeltoUpdate"
USER_KEY = r"HKCU\Software\Velmora\ZeltoUpdate"
GUID = re.compile(r"\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\}")
POLICIES = ("standard", "beta_early", "late_pinned")


def bucket(salt, install_id=INSTALL_ID):
    digest = hashlib.sha256(f"{salt}:{install_id}".encode("utf-8")).digest()
    return int.from_bytes(digest[:4], "big") % 10000


def mid_salt(stem):
    """A salt whose bucket is in the middle, so a ramp of days can cross it."""
    return next(f"{stem}-{n}" for n in range(1000) if 3000 <= bucket(f"{stem}-{n}") < 7000)


def percent(hundredths):
    return f"{hundredths // 100}.{hundredths % 100:02d}"


def utc(moment):
    return moment.strftime("%Y-%m-%dT%H:%M:%SZ")


def catalogues(now):
    """name -> (setup attributes, offered under each of POLICIES)."""
    edge, ramp = mid_salt("edge"), mid_salt("ramp")
    b, r = bucket(edge), bucket(ramp)
    day = datetime.timedelta(days=1)
    ramp_at = r + 1 - 3 * 1000  # rollout + 10% a day for three whole days = the bucket + 0.01%
    return {
        "below": (f'rolloutSalt="{edge}" rollout="{percent(b + 1)}"', (True, True, False)),
        "at": (f'rolloutSalt="{edge}" rollout="{percent(b)}"', (False, True, False)),
        "halted": ('rollout="100" halted="1"', (False, False, False)),
        "ramp_on": (f'rolloutSalt="{ramp}" rollout="{percent(ramp_at)}" rolloutPerDay="10" '
                    f'rolloutStart="{utc(now - 3 * day - datetime.timedelta(hours=1))}"', (True, True, False)),
        "ramp_off": (f'rolloutSalt="{ramp}" rollout="{percent(ramp_at)}" rolloutPerDay="10" '
                     f'rolloutStart="{utc(now - 3 * day + datetime.timedelta(hours=1))}"', (False, True, False)),
        "future": (f'rollout="100" rolloutStart="{utc(now + day)}"', (False, True, False)),
        "beta": ('channel="beta"', (False, True, False)),
        "pinned": ('version="4.0"', (True, True, False)),
        "pin_kept": ('version="3.1" rollout="100"', (True, True, True)),
        "plain": ("", (True, True, True)),
    }


def catalogue_text(name, attributes):
    return (f'<?xml version="1.0"?><catalog prodId="77"><setups><setup id="1" name="{name}.msi" size="1Kb" '
            f'enable="1" {attributes}/></setups><dirs/><errors/></catalog>')


VISIT = """
  var names = WScript.Arguments(0).split(",");
  for (var i = 0; i < names.length; ++i) {
    c.productName = "Dic";
    c.productVersion = "3.0";
    c.catalogURL = BASE + names[i];
    out(names[i], has(c.GetXMLSetups(), 'name="' + names[i] + '.msi"') ? "offered" : "none");
  }
"""


def case_rollout_channels_rings_pins(ctx):
    """Under each policy (none; Channels=beta with UpdateRing=early; UpdateRing=late with
    Pins\\Dic=3.), the page's control and `zeltoupdate check` offer a setup just below the
    machine's bucket and not one at it, nothing halted, a ramp that reached the bucket
    today and not one an hour short of it, nothing before its start, a channel only when
    taken, a version only within the pin, the early ring every staged setup, the late ring
    none under 100%; `check --why` names the bucket. Without the machine's id, a visit whose
    setups need none makes no user id; one that needs it makes it, once."""
    now = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
    cases = catalogues(now)
    for name, (attributes, _) in cases.items():
        ctx.server.route(f"/rollout/{name}", catalogue_text(name, attributes))
    w = ctx.wine
    base = ctx.server.url("/rollout/")
    visit = ctx.work / "rollout-visit.js"
    visit.write_text(scenario.wrap_script(f"  var BASE = {scenario.js_string(base)};\n" + VISIT), encoding="utf-8")
    exe = w.windows_path(ctx.build_dir / "zeltoupdate.exe")
    out = ctx.work / "rollout"
    out.mkdir(exist_ok=True)

    def win(name):
        return w.windows_path(out / name)

    def reg(*args):
        return [f"reg {' '.join(args)} /f >nul 2>nul"]

    def visit_and_check(policy, names):
        lines = [f'cscript //nologo "{w.windows_path(visit)}" {",".join(names)} > "{win(policy + "-visit.txt")}"']
        for name in names:
            lines += [f'"{exe}" check --catalog {base}{name} --product Dic --version 3.0 >nul 2>nul',
                      f'>> "{win(policy + "-check.txt")}" echo {name}=%ERRORLEVEL%']
        return lines

    names = list(cases)
    lines = ["@echo off",
             *reg("delete", USER_KEY, "/v", "InstallId"),
             *reg("add", POLICY_KEY, "/v", "InstallId", "/d", INSTALL_ID),
             *visit_and_check("standard", names),
             f'"{exe}" check --catalog {base}at --product Dic --version 3.0 --why >nul 2> "{win("why.txt")}"',
             *reg("add", POLICY_KEY, "/v", "Channels", "/t", "REG_MULTI_SZ", "/d", "beta"),
             *reg("add", POLICY_KEY, "/v", "UpdateRing", "/d", "early"),
             *visit_and_check("beta_early", names),
             *reg("delete", POLICY_KEY, "/v", "Channels"),
             *reg("add", POLICY_KEY, "/v", "UpdateRing", "/d", "late"),
             *reg("add", POLICY_KEY + r"\Pins", "/v", "Dic", "/d", "3."),
             *visit_and_check("late_pinned", names),
             *reg("delete", POLICY_KEY + r"\Pins"),
             *reg("delete", POLICY_KEY, "/v", "UpdateRing"),
             *reg("delete", POLICY_KEY, "/v", "InstallId"),
             *visit_and_check("no_id_needed", ["plain", "halted"]),
             f'reg query {USER_KEY} /v InstallId > "{win("user-id-before.txt")}" 2>nul',
             *visit_and_check("user_id", ["at", "below"]),
             f'reg query {USER_KEY} /v InstallId > "{win("user-id-after.txt")}" 2>nul',
             *visit_and_check("user_id_again", ["at", "below"]),
             f'reg query {USER_KEY} /v InstallId > "{win("user-id-again.txt")}" 2>nul',
             *reg("delete", USER_KEY, "/v", "InstallId")]
    batch = out / "rollout.cmd"
    batch.write_text("\r\n".join(lines) + "\r\n", encoding="ascii")
    had = {key: w.reg_query(key) is not None for key in (POLICY_KEY, USER_KEY)}
    try:
        w.run("cmd", "/c", w.windows_path(batch), timeout=900)
    finally:
        # The keys as the cases before left them (the package tests compare whole trees).
        for key, value in ((POLICY_KEY, "InstallId"), (POLICY_KEY, "Channels"), (POLICY_KEY, "UpdateRing"),
                           (USER_KEY, "InstallId")):
            w.run("reg", "delete", key, "/v", value, "/f")
        w.reg_delete(POLICY_KEY + r"\Pins")
        for key, existed in had.items():
            if not existed:
                w.reg_delete(key)

    def read(name):
        path = out / name
        text = path.read_text(encoding="latin-1") if path.exists() else ""
        return dict(line.strip().split("=", 1) for line in text.splitlines() if "=" in line)

    wrong = []
    for i, policy in enumerate(POLICIES):
        visited, checked = read(f"{policy}-visit.txt"), read(f"{policy}-check.txt")
        for name, (_, offered) in cases.items():
            want = "offered" if offered[i] else "none"
            got_check = {"0": "offered", "10": "none"}.get(checked.get(name), f"exit {checked.get(name)}")
            if visited.get(name) != want or got_check != want:
                wrong.append(f"{policy} {name}: page {visited.get(name)}, program {got_check}, wanted {want}")
    assert not wrong, "\n".join(wrong)

    why = (out / "why.txt").read_text(encoding="utf-8", errors="replace") if (out / "why.txt").exists() else ""
    b = bucket(mid_salt("edge"))
    assert f'setup 1 "at.msi" held back: rollout: bucket {b} >= {b}' in why, why

    assert read("no_id_needed-visit.txt") == {"plain": "offered", "halted": "none"}, read("no_id_needed-visit.txt")
    before = (out / "user-id-before.txt").read_text(errors="replace") if (out / "user-id-before.txt").exists() else ""
    assert "InstallId" not in before, f"a user id was made without need: {before}"
    made = [GUID.search((out / f).read_text(errors="replace")) if (out / f).exists() else None
            for f in ("user-id-after.txt", "user-id-again.txt")]
    assert made[0] and made[1] and made[0].group(0) == made[1].group(0), f"the user's id: {made}"
    user_id = made[0].group(0)
    for run in ("user_id", "user_id_again"):
        edge = mid_salt("edge")
        wanted = {"at": "none" if bucket(edge, user_id) >= bucket(edge) else "offered",
                  "below": "none" if bucket(edge, user_id) >= bucket(edge) + 1 else "offered"}
        assert read(f"{run}-visit.txt") == wanted, f"{run} with the user's id {user_id}: {read(f'{run}-visit.txt')}"


CASES = [("rollout_channels_rings_pins", case_rollout_channels_rings_pins)]
