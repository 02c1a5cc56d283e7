#!/usr/bin/env python3
"""Writes the table of docs/performance.md from the JSON results scripts/bench.sh gathered.

    scripts/bench-table.py RESULTS_FOLDER DOC

RESULTS_FOLDER holds <bench>.json (Google Benchmark's --benchmark_out) and <bench>.load (the one-minute
load average when the benchmark started) for each benchmark; DOC is the page whose table, between the
"bench.sh table" markers, is replaced. A row whose benchmark did not run (or failed) says so.
"""
import json
import os
import re
import sys

BEGIN = "<!-- bench.sh table begin -->"
END = "<!-- bench.sh table end -->"


class Results:
    def __init__(self, folder):
        self.folder = folder
        self.cache = {}

    def runs(self, bench):
        if bench not in self.cache:
            path = os.path.join(self.folder, bench + ".json")
            try:
                with open(path) as f:
                    self.cache[bench] = json.load(f).get("benchmarks", [])
            except (OSError, ValueError):
                self.cache[bench] = None
        return self.cache[bench]

    def load(self, bench):
        try:
            with open(os.path.join(self.folder, bench + ".load")) as f:
                return f.read().strip()
        except OSError:
            return "—"

    def value(self, bench, name, field, aggregate=None):
        """The field (a counter, "real_time" in ms, or "items_per_second") of the first run named name/...
        (or of its aggregate of repetitions, "median" say), or None."""
        runs = self.runs(bench)
        if not runs:
            return None
        pattern = re.compile("^" + re.escape(name) + "(/|$)")
        for run in runs:
            kind = run.get("aggregate_name") if run.get("run_type") == "aggregate" else None
            if kind == aggregate and pattern.match(run["name"]):
                if field == "real_time":
                    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[run.get("time_unit", "ns")]
                    return run["real_time"] * scale
                return run.get(field)
        return None


def number(value, digits=3):
    """A figure with about three significant digits and thousands separators."""
    if value is None:
        return None
    magnitude = abs(value)
    if magnitude >= 100:
        return f"{value:,.0f}"
    if magnitude >= 10:
        return f"{value:,.1f}"
    if magnitude >= 1:
        return f"{value:,.2f}"
    return f"{value:.{digits}g}"


def ms(value):
    return None if value is None else number(value) + " ms"


def s(value):
    return None if value is None else number(value) + " s"


def mb(value):
    return None if value is None else number(value) + " MB"


def per_s(value, unit):
    return None if value is None else f"{value:,.0f} {unit}/s"


def ratio(a, b):
    if a is None or b in (None, 0):
        return None
    return number(a / b)


# Each row: benchmark, what is measured, and functions of the results giving the program's figure, the
# raw baseline's, the ratio and the goal. The rows keep the meanings of the hand-made table they replace.
def rows(r):
    v = r.value
    table = []

    def row(bench, what, program, raw, rat, goal):
        table.append((bench, what, program, raw, rat, goal))

    # The real program
    for name, label in (("BM_Reopen", "the real program started on a library of 100,000 items (files on disk) it opened before, launch to the items list drawn"),
                        ("BM_FirstOpen", "the same on a copy of the library no program opened before")):
        row("bench_open", label, s(v("bench_open", name, "drawn_s")), s(v("bench_open", name, "raw_s")) and s(v("bench_open", name, "raw_s")) + " (read every item row)",
            number(v("bench_open", name, "ratio")), "≤ 2 (1)")
        row("bench_open", f"peak memory of that start, until its start-up work ended at {s(v('bench_open', name, 'busy_s')) or '—'} (window shown at {s(v('bench_open', name, 'shown_s')) or '—'})",
            mb(v("bench_open", name, "peak_MB")), mb(v("bench_open", name, "raw_MB")), number(v("bench_open", name, "memory_ratio")), "≤ 2")
    # Items list
    b = "bench_items"
    row(b, "select a group of 100,000 items until arranged and drawn", ms(v(b, "BM_SelectGroup", "items_ms")), ms(v(b, "BM_SelectGroup", "stable_sort_ms")) and ms(v(b, "BM_SelectGroup", "stable_sort_ms")) + " (`std::stable_sort`)",
        number(v(b, "BM_SelectGroup", "ratio")), "≤ 3")
    row(b, "re-sort by \"dateAdded\" until arranged and drawn", ms(v(b, "BM_ResortByAnotherColumn", "items_ms")), ms(v(b, "BM_ResortByAnotherColumn", "stable_sort_ms")),
        number(v(b, "BM_ResortByAnotherColumn", "ratio")), "≤ 3")
    sel, res = v(b, "BM_SelectGroup", "longest_stall_ms"), v(b, "BM_ResortByAnotherColumn", "longest_stall_ms")
    row(b, "longest main-thread stall, select / re-sort", f"{ms(sel) or '—'} / {ms(res) or '—'}" if sel is not None or res is not None else None, "—", "—", "≤ 100 ms")
    row(b, "move 10,000 of 100,000 items to the trash through the list, until the list and the library have taken it in",
        ms(v(b, "BM_MoveTenthToTrash", "items_ms")), ms(v(b, "BM_MoveTenthToTrash", "sql_delete_ms")) and ms(v(b, "BM_MoveTenthToTrash", "sql_delete_ms")) + " (plain SQL delete of their group rows)",
        number(v(b, "BM_MoveTenthToTrash", "ratio")), "≤ 3")
    row(b, "longest main-thread step of that move (the autosave's step apart: " + (ms(v(b, "BM_MoveTenthToTrash", "autosave_step_ms")) or "—") + ")",
        ms(v(b, "BM_MoveTenthToTrash", "longest_stall_ms")), "—", "—", "≤ 100 ms")
    # Thumbnails
    b = "bench_thumbnails"
    row(b, "rendering while scrolling 100,000 rows: longest main-thread step", ms(v(b, "BM_StandInWhileScrolling", "longest_main_thread_step_ms")),
        ms(v(b, "BM_MainThreadDecodingWhileScrolling", "longest_main_thread_step_ms")) and ms(v(b, "BM_MainThreadDecodingWhileScrolling", "longest_main_thread_step_ms")) + " (decoding on the main thread)",
        ratio(v(b, "BM_StandInWhileScrolling", "longest_main_thread_step_ms"), v(b, "BM_MainThreadDecodingWhileScrolling", "longest_main_thread_step_ms")), "< 100 ms")
    t, p = v(b, "BM_ThumbnailsTableScrolling", "longest_main_thread_step_ms"), v(b, "BM_PlainTableScrolling", "longest_main_thread_step_ms")
    tm, pm = v(b, "BM_ThumbnailsTableScrolling", "mean_step_ms"), v(b, "BM_PlainTableScrolling", "mean_step_ms")
    row(b, "thumbnails table scrolled by flicks: longest step / mean step", t is not None and f"{ms(t)} / {ms(tm)}", p is not None and f"{ms(p)} / {ms(pm)} (kit's plain text table)",
        t is not None and p is not None and f"{ratio(t, p)} / {ratio(tm, pm)}", "< 100 ms")
    # Search
    b = "bench_search"
    row(b, "indexing the text of 100,000 items", ms(v(b, "BM_Indexing", "engine_ms")), ms(v(b, "BM_Indexing", "raw_ms")) and ms(v(b, "BM_Indexing", "raw_ms")) + " (raw FTS5)", number(v(b, "BM_Indexing", "ratio")), "≤ 2")
    row(b, "1,000 queries of the search field's kinds", ms(v(b, "BM_Queries", "engine_ms")), ms(v(b, "BM_Queries", "raw_ms")) and ms(v(b, "BM_Queries", "raw_ms")) + " (hand-written FTS5)", number(v(b, "BM_Queries", "ratio")), "≤ 1.5")
    row(b, "index size over text size", number(v(b, "BM_Indexing", "index_to_text")), number(v(b, "BM_Indexing", "raw_to_text")) and number(v(b, "BM_Indexing", "raw_to_text")) + " (raw FTS5 table)",
        ratio(v(b, "BM_Indexing", "index_to_text"), v(b, "BM_Indexing", "raw_to_text")), "—")
    b = "bench_smartgroups"
    row(b, "20 smart groups over 100,000 items after the save that changed their rules (save apart: " + (ms(v(b, "BM_SmartGroupsAfterASave", "save_ms")) or "—") + ")",
        ms(v(b, "BM_SmartGroupsAfterASave", "evaluation_ms")), ms(v(b, "BM_SmartGroupsAfterASave", "raw_ms")) and ms(v(b, "BM_SmartGroupsAfterASave", "raw_ms")) + " (the 20 predicates as SQL)",
        number(v(b, "BM_SmartGroupsAfterASave", "ratio")), "≤ 2")
    b = "bench_migration"
    row(b, "one model version step of a library of 100,000 items", ms(v(b, "BM_MigrateOneStep", "migration_ms")), ms(v(b, "BM_MigrateOneStep", "raw_ms")) and ms(v(b, "BM_MigrateOneStep", "raw_ms")) + " (INSERT … SELECT per table)",
        number(v(b, "BM_MigrateOneStep", "ratio")), "≤ 4")
    # Imports
    b = "bench_exchange"
    for name, label in (("BM_ImportSmallFiles", "import 10,000 small files whose type is read from their contents, journalled"),
                        ("BM_ImportSmallTextFiles", "import 10,000 small text files, journalled")):
        extra = []
        if v(b, name, "job_s") is not None:
            extra.append(f"job alone {s(v(b, name, 'job_s'))}, {s(v(b, name, 'job_cpu_s'))} CPU")
        if v(b, name, "files_per_s") is not None:
            extra.append(f"{per_s(v(b, name, 'files_per_s'), 'files')} against cp's {per_s(v(b, name, 'cp_files_per_s'), 'files')}")
        if v(b, name, "peak_MB") is not None:
            extra.append(f"peak {mb(v(b, name, 'peak_MB'))}")
        row(b, label + (" (" + "; ".join(extra) + ")" if extra else ""), s(v(b, name, "import_s")), s(v(b, name, "cp_s")) and s(v(b, name, "cp_s")) + " (`cp -r`)",
            number(v(b, name, "import_over_cp")), "≤ 3")
    row(b, "import 20 files of 50 MB, journalled: throughput against cp (cp time over import time)", s(v(b, "BM_ImportLargeFiles", "import_s")),
        s(v(b, "BM_ImportLargeFiles", "cp_s")) and s(v(b, "BM_ImportLargeFiles", "cp_s")) + " (`cp -r`)", number(v(b, "BM_ImportLargeFiles", "throughput_vs_cp")), "≥ 0.9")
    b = "bench_file_changes"
    row(b, "a library of 10,000 items across 500 folders opened and taken up by the watch until its first snapshot is recorded, beyond the open alone",
        s(v(b, "BM_WatchStart", "watch_start_s")) and s(v(b, "BM_WatchStart", "watch_start_s")) + " beyond the open", s(v(b, "BM_WatchStart", "open_s")) and s(v(b, "BM_WatchStart", "open_s")) + " (the same open without the watch)", "—", "< 1 s")
    row(b, "1,000 small files copied at once into one folder of the running watched library until all are items, against the file import job alone",
        s(v(b, "BM_DroppedFiles", "drop_s")), s(v(b, "BM_DroppedFiles", "job_s")) and s(v(b, "BM_DroppedFiles", "job_s")) + " (the import job)", number(v(b, "BM_DroppedFiles", "drop_over_job")), "≤ 1.5")
    # Model
    b = "bench_model"
    row(b, "open a library of 100,000 items, 150 tags, 50 groups", ms(v(b, "BM_OpenLibrary", "library_ms")), ms(v(b, "BM_OpenLibrary", "raw_ms")) and ms(v(b, "BM_OpenLibrary", "raw_ms")) + " (read every item row)",
        number(v(b, "BM_OpenLibrary", "ratio")), "≤ 2")
    row(b, "peak memory of that open", mb(v(b, "BM_OpenLibrary", "library_peak_MB")), mb(v(b, "BM_OpenLibrary", "raw_peak_MB")), number(v(b, "BM_OpenLibrary", "memory_ratio")), "≤ 2")
    row(b, "save one change", ms(v(b, "BM_SaveOneChange", "library_ms")), ms(v(b, "BM_SaveOneChange", "raw_ms")) and ms(v(b, "BM_SaveOneChange", "raw_ms")) + " (one-row UPDATE)", number(v(b, "BM_SaveOneChange", "ratio")), "—")
    b = "bench_computed_groups"
    row(b, "every computed group current after a save changing 1,000 of 100,000 items", ms(v(b, "BM_ComputedGroupsAfterASave", "library_ms")),
        ms(v(b, "BM_ComputedGroupsAfterASave", "raw_ms")) and ms(v(b, "BM_ComputedGroupsAfterASave", "raw_ms")) + " (SQL COUNT queries)", number(v(b, "BM_ComputedGroupsAfterASave", "ratio")), "≤ 3")
    row(b, "longest main-thread block meanwhile, saves apart (over all runs: " + (ms(v(b, "BM_ComputedGroupsAfterASave", "longest_main_block_all_ms")) or "—") + ")",
        ms(v(b, "BM_ComputedGroupsAfterASave", "longest_main_block_ms")), "—", "—", "≤ 50 ms")
    b = "bench_store"
    row(b, "insert and save 100,000 objects, first repetition of the process (cold)", ms(v(b, "BM_InsertAndSave", "store_ms")), ms(v(b, "BM_InsertAndSave", "raw_ms")) and ms(v(b, "BM_InsertAndSave", "raw_ms")) + " (SQLite)",
        number(v(b, "BM_InsertAndSave", "ratio")), "≤ 3")
    w = lambda field: v("bench_store_insert", "BM_InsertAndSave", field, "median")
    row("bench_store_insert", "insert and save 100,000 objects, median of 5 repetitions in a process of its own", ms(w("store_ms")), ms(w("raw_ms")) and ms(w("raw_ms")) + " (SQLite)",
        number(w("ratio")), "≤ 3")
    res, raw = v(b, "BM_FetchAll", "resident_MB"), v(b, "BM_FetchAll", "raw_resident_MB")
    row(b, "fetch all" + (f" (resident {mb(res)}, raw {mb(raw)})" if res is not None else ""), ms(v(b, "BM_FetchAll", "store_ms")), ms(v(b, "BM_FetchAll", "raw_ms")), number(v(b, "BM_FetchAll", "ratio")), "≤ 3; ≤ 150 MB")
    row(b, "fetch by an indexed predicate", ms(v(b, "BM_FetchIndexedPredicate", "store_ms")), ms(v(b, "BM_FetchIndexedPredicate", "raw_ms")), number(v(b, "BM_FetchIndexedPredicate", "ratio")), "≤ 3")
    row(b, "in-memory predicate over all objects", ms(v(b, "BM_InMemoryPredicateOverAll", "store_ms")), ms(v(b, "BM_InMemoryPredicateOverAll", "raw_ms")), number(v(b, "BM_InMemoryPredicateOverAll", "ratio")), "—")
    row(b, "change 1,000 objects and save", ms(v(b, "BM_Change1000AndSave", "store_ms")), ms(v(b, "BM_Change1000AndSave", "raw_ms")), number(v(b, "BM_Change1000AndSave", "ratio")), "≤ 3")
    row(b, "background fetch by 1,000 IDs", ms(v(b, "BM_BackgroundFetchBy1000IDs", "store_ms")), ms(v(b, "BM_BackgroundFetchBy1000IDs", "raw_ms")), number(v(b, "BM_BackgroundFetchBy1000IDs", "ratio")), "—")
    u, o = v(b, "BM_ObservedToManyChanges/0", "store_ms"), v(b, "BM_ObservedToManyChanges/1", "store_ms")
    ru, ro = v(b, "BM_ObservedToManyChanges/0", "raw_ms"), v(b, "BM_ObservedToManyChanges/1", "raw_ms")
    row(b, "observed to-many changes, unobserved / observed", u is not None and f"{ms(u)} / {ms(o)}", ru is not None and f"{ms(ru)} / {ms(ro)}",
        u is not None and ru is not None and f"{ratio(u, ru)} / {ratio(o, ro)}", "—")
    b = "bench_item_files"
    row(b, "move 1,000 items between folders as Move To Folder does", ms(v(b, "BM_MoveItemsBetweenFolders/1", "library_ms")),
        ms(v(b, "BM_MoveItemsBetweenFolders/1", "raw_ms")) and ms(v(b, "BM_MoveItemsBetweenFolders/1", "raw_ms")) + " (`rename(2)` loop)", number(v(b, "BM_MoveItemsBetweenFolders/1", "ratio")), "≤ 2")
    row(b, "move 1,000 items between folders one call at a time", ms(v(b, "BM_MoveItemsBetweenFolders/0", "library_ms")),
        ms(v(b, "BM_MoveItemsBetweenFolders/0", "raw_ms")) and ms(v(b, "BM_MoveItemsBetweenFolders/0", "raw_ms")) + " (`rename(2)` loop)", number(v(b, "BM_MoveItemsBetweenFolders/0", "ratio")), "—")
    row(b, "rename 1,000 items", ms(v(b, "BM_RenameItems", "library_ms")), ms(v(b, "BM_RenameItems", "raw_ms")) and ms(v(b, "BM_RenameItems", "raw_ms")) + " (`rename(2)` loop)", number(v(b, "BM_RenameItems", "ratio")), "—")
    # The kit and the platform: pairs of benchmarks
    def pair(bench, what, ours, theirs, label, field="real_time", fmt=ms, inverse=False, goal="—"):
        a, c = v(bench, ours, field), v(bench, theirs, field)
        row(bench, what, fmt(a), fmt(c) and fmt(c) + (f" ({label})" if label else ""), ratio(c, a) if inverse else ratio(a, c), goal)

    rt = lambda x: per_s(x, "round trips")
    pair("bench_concurrency", "main-thread hand-over, main loop idle", "BM_HandOverToIdleMainLoop", "BM_BaselineMutexConditionRoundTrip", "mutex and condition variable", "items_per_second", rt, True)
    pair("bench_concurrency", "main-thread hand-over during a served wait", "BM_HandOverDuringServedWait", "BM_BaselineMutexConditionRoundTrip", "", "items_per_second", rt, True)
    us = lambda x: None if x is None else number(x * 1000) + " µs"
    pair("bench_core", "post one notification to 1,000 observers", "BM_PostToThousandObservers", "BM_BaselineThousandFunctionCalls", "1,000 `std::function` calls", fmt=us)
    pair("bench_core", "change an observed key on each of 100,000 objects (old and new values)", "BM_ObserveHundredThousandObjects", "BM_BaselineHundredThousandCallbacks", "100,000 callbacks")
    pair("bench_ui", "array controller: arrange (filter and sort) 100,000 objects", "BM_ArrayControllerArrange", "BM_PlainArrange", "")
    pair("bench_ui", "array controller: sort", "BM_ArrayControllerSort", "BM_PlainSort", "")
    pair("bench_ui", "array controller: filter", "BM_ArrayControllerFilter", "BM_PlainFilter", "")
    o, a, f, p = (v("bench_ui", n, "real_time") for n in ("BM_TreeControllerAndOutline", "BM_TreeController", "BM_TreeControllerFirstBuild", "BM_PlainTreeSort"))
    row("bench_ui", "tree controller with its outline / alone / first build", o is not None and f"{ms(o)} / {ms(a)} / {ms(f)}", p is not None and ms(p) + " (plain tree sort)",
        o is not None and p is not None and f"{ratio(o, p)} / {ratio(a, p)} / {ratio(f, p)}", "—")
    pair("bench_text", "read a 1 MB RTF document", "BM_RtfRead", "BM_BaselineHtmlRead", "QTextDocument reading HTML")
    pair("bench_text", "write it", "BM_RtfWrite", "BM_BaselineHtmlWrite", "QTextDocument writing HTML")
    pair("bench_text", "open a 1 MB note package and lay it out", "BM_NoteOpenAndLayout", "BM_BaselineHtmlOpenAndLayout", "HTML read and laid out")
    pair("bench_content", "200-page PDF shown up to its first page", "BM_PDFViewFirstPage", "BM_QPdfViewFirstPage", "QPdfView")
    pair("bench_content", "100 JPEGs decoded to thumbnails", "BM_ImageViewerThumbnailsInBackground", "BM_QImageReaderThumbnailsInALoop", "QImageReader in a loop")
    pair("bench_framework", "staged encryption of 16 MB", "stagedEncrypt", "rawEncrypt", "one OpenSSL call", goal="next to nothing")
    pair("bench_framework", "staged MD5 of 16 MB", "stagedMD5", "rawMD5", "one OpenSSL call", goal="next to nothing")
    return table


def render(results):
    lines = ["| Benchmark | What is measured | Program | Raw baseline | Ratio | Goal | Load |", "|---|---|---|---|---|---|---|"]
    for bench, what, program, raw, rat, goal in rows(results):
        ran = results.runs(bench) is not None
        cells = [bench, what, program or ("not run" if not ran else "—"), raw or "—", rat or "—", goal, results.load(bench) if ran else "—"]
        lines.append("| " + " | ".join(str(c) for c in cells) + " |")
    return "\n".join(lines)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    folder, doc = sys.argv[1], sys.argv[2]
    results = Results(folder)
    with open(doc) as f:
        text = f.read()
    header = ""
    try:
        with open(os.path.join(folder, "run.txt")) as f:
            header = f.read().strip() + "\n\n"
    except OSError:
        pass
    table = BEGIN + "\n" + header + render(results) + "\n" + END
    if BEGIN in text and END in text:
        text = text[: text.index(BEGIN)] + table + text[text.index(END) + len(END):]
    else:
        sys.exit(f"{doc} has no {BEGIN} … {END} section")
    with open(doc, "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()
