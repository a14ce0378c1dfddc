#!/usr/bin/env python3
"""The Indexed Job of docs/kubernetes.md: the fields that decide whether it converts every file
exactly once, then its container's args run on a small batch, once for each index, with the
variables Kubernetes would set.

    kubernetes_recipe_test.py PAGE RECOLOR-CLI PICTURES-FOLDER

Exits 77 (skipped) where the build has no --shard k8s yet.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

import yaml

page, cli, pictures = sys.argv[1:4]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


with open(page, encoding="utf-8") as f:
    blocks = re.findall(r"^```yaml\n(.*?)^```$", f.read(), re.S | re.M)
if len(blocks) != 1:
    sys.exit(f"{page}: {len(blocks)} YAML blocks, not one")
documents = {d["kind"]: d for d in yaml.safe_load_all(blocks[0])}
claim, job = documents["PersistentVolumeClaim"], documents["Job"]

check("ReadWriteMany" in claim["spec"]["accessModes"], "the volume is not ReadWriteMany")
spec = job["spec"]
check(spec.get("completionMode") == "Indexed", "not an Indexed Job")
check(spec.get("backoffLimitPerIndex") is not None, "FailIndex without backoffLimitPerIndex")
pod = spec["template"]["spec"]
check(pod.get("restartPolicy") == "Never", "podFailurePolicy without restartPolicy: Never")
(container,) = pod["containers"]
environment = {e["name"]: e for e in container.get("env", [])}

# The first rule that matches an exit code decides.
actions = {}
for rule in spec["podFailurePolicy"]["rules"]:
    codes = rule.get("onExitCodes")
    if not codes:
        continue
    check(codes.get("containerName") == container["name"], "a rule names another container")
    check(codes["operator"] == "In", "a rule with operator NotIn")
    for code in codes["values"]:
        actions.setdefault(code, rule["action"])
check(actions.get(1) == "FailIndex", f"exit 1 leads to {actions.get(1)}, not FailIndex")
check(actions.get(2) == "FailJob", f"exit 2 leads to {actions.get(2)}, not FailJob")

args = container["args"]
check(all(isinstance(a, str) for a in args), "an argument that YAML reads as no string")
check(container["command"] == ["recolor-cli"], "not recolor-cli run in exec form")
pairs = list(zip(args, args[1:]))
check(("--shard", "k8s") in pairs, "no --shard k8s")
check("--skip-existing" in args, "no --skip-existing")
check(("--jobs", "$(CPUS)") in pairs, "--jobs is not $(CPUS)")
cpus = environment.get("CPUS", {}).get("valueFrom", {}).get("resourceFieldRef", {})
check(cpus.get("resource") == "limits.cpu" and cpus.get("containerName") == container["name"],
      "CPUS is not the container's CPU limit")
check("cpu" in container["resources"].get("limits", {}), "no CPU limit")
check(environment.get("JOB_COMPLETIONS", {}).get("value") == str(spec["completions"]),
      "JOB_COMPLETIONS is not the Job's completions")
# Kubernetes expands $(NAME) only for the container's variables, and a shell's $NAME never.
given = set(environment) | {"JOB_COMPLETION_INDEX"}
for argument in args:
    check("$" not in re.sub(r"\$\((\w+)\)", "", argument), f"{argument}: a shell's variable")
    for name in re.findall(r"\$\((\w+)\)", argument):
        check(name in given, f"{argument}: no variable {name} in the container")
(mount,) = container["volumeMounts"]
(volume,) = pod["volumes"]
check(mount["name"] == volume["name"]
      and volume["persistentVolumeClaim"]["claimName"] == claim["metadata"]["name"],
      "the container does not mount the claim")

if failures:
    print("\n".join(failures), file=sys.stderr)
    sys.exit(1)

# Every index in turn, on a volume of a few pictures.
data = tempfile.mkdtemp()
try:
    root = mount["mountPath"]
    os.makedirs(f"{data}/in")
    names = sorted(n for n in os.listdir(pictures) if n.endswith(".bmp"))[:20]
    for name in names:
        shutil.copy(f"{pictures}/{name}", f"{data}/in/{name}")
    # The pods see the volume at the mount path; here it is the folder.
    with open(f"{data}/list", "wb") as f:
        f.write(b"".join(f"{data}/in/{name}\0".encode() for name in names))
    for index in range(spec["completions"]):
        variables = {"JOB_COMPLETION_INDEX": str(index), "CPUS": "1",
                     "JOB_COMPLETIONS": environment["JOB_COMPLETIONS"]["value"]}
        run_args = [re.sub(r"\$\((\w+)\)", lambda m: variables[m.group(1)], a) for a in args]
        run_args = [a.replace(f"{root}/", f"{data}/") for a in run_args]
        run = subprocess.run([cli, *run_args], env={**os.environ, **variables},
                             capture_output=True, text=True, check=False)
        if run.returncode == 2 and "k8s" in run.stderr and index == 0:
            print("this build's --shard takes no k8s yet:", run.stderr, file=sys.stderr)
            sys.exit(77)
        check(run.returncode == 0, f"index {index}: exit {run.returncode}: {run.stderr}")
    written = os.listdir(f"{data}/out")
    reports = [n for n in written if n.endswith(".jsonl")]
    check(sorted(set(written) - set(reports)) == names, "not every picture was written")
    check(len(reports) == spec["completions"], f"{len(reports)} reports, not one a pod")
    reported = []
    for report in reports:
        with open(f"{data}/out/{report}", encoding="utf-8") as f:
            reported += [json.loads(line)["input"] for line in f]
    check(sorted(reported) == [f"{data}/in/{n}" for n in names],
          "the reports do not name every picture exactly once")
finally:
    shutil.rmtree(data)

if failures:
    print("\n".join(failures), file=sys.stderr)
    sys.exit(1)
