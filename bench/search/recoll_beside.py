#!/usr/bin/python3
"""The program's full-text engine beside a desktop search tool (recoll, from Debian) over the same files.

Writes 50,000 text files (CORVALE_BENCH_ITEMS for another number) of words drawn from a 20,000-word
vocabulary with a skewed spread, indexes them with recollindex in a configuration of its own and with the
engine (bench_search's BM_FilesBesideRecoll), then runs the same 200 one-word queries on both, each to its
last result (recoll through its Python module, so no process start is counted). Prints the indexing times
and the median and 95th-percentile query latencies of both.

    /usr/bin/python3 bench/search/recoll_beside.py build   (Debian's Python, which has the recoll module)
"""
import os, random, statistics, subprocess, sys, tempfile, time

build = sys.argv[1] if len(sys.argv) > 1 else "build"
count = int(os.environ.get("CORVALE_BENCH_ITEMS", "50000"))
work = tempfile.mkdtemp(prefix="recoll-beside-")
files = os.path.join(work, "files")
os.makedirs(files)

random.seed(7)
syllables = ["ka", "lo", "mi", "ner", "sto", "ba", "ri", "tel", "on", "ver", "qua", "zen", "dor", "fi", "gra", "sol", "tra", "ux"]
words, seen = [], set()
while len(words) < 20000:
    w = "".join(random.choice(syllables) for _ in range(random.randint(2, 4)))
    if w not in seen:
        seen.add(w)
        words.append(w)
def word():
    return words[min(len(words) - 1, int(random.expovariate(1 / 1500)))]
for i in range(count):
    with open(os.path.join(files, "doc%06d.txt" % i), "w") as f:
        f.write(" ".join(word() for _ in range(random.randint(40, 200))))
queries = [word() for _ in range(200)]
with open(os.path.join(work, "queries"), "w") as f:
    f.write("\n".join(queries) + "\n")

conf = os.path.join(work, "recoll")
os.makedirs(conf)
with open(os.path.join(conf, "recoll.conf"), "w") as f:
    f.write("topdirs = %s\nindexstemminglanguages =\nnoaspell = 1\nloglevel = 1\n" % files)
start = time.monotonic()
subprocess.run(["recollindex", "-c", conf, "-z"], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
recoll_indexing = time.monotonic() - start

from recoll import recoll
db = recoll.connect(confdir=conf)
times, recoll_matches = [], 0
for q in queries:
    start = time.monotonic()
    query = db.query()
    n = query.execute(q)
    for _ in range(n):
        query.fetchone()
    times.append((time.monotonic() - start) * 1000)
    recoll_matches += n
times.sort()

env = dict(os.environ, CORVALE_BENCH_FILES=files, CORVALE_BENCH_FILE_QUERIES=os.path.join(work, "queries"))
out = subprocess.run([os.path.join(build, "bench/search/bench_search"), "--benchmark_filter=BM_FilesBesideRecoll",
                      "--benchmark_format=json"], env=env, check=True, capture_output=True, text=True).stdout
import json
ours = json.loads(out)["benchmarks"][0]
print("%d files: indexing ours %.0f ms, recoll %.0f ms; query median ours %.2f ms, recoll %.2f ms; "
      "95th percentile ours %.2f ms, recoll %.2f ms; matches ours %d, recoll %d"
      % (count, ours["indexing_ms"], recoll_indexing * 1000, ours["query_median_ms"], times[len(times) // 2],
         ours["query_p95_ms"], times[min(len(times) - 1, int(0.95 * len(times)))], ours["matches"], recoll_matches))
