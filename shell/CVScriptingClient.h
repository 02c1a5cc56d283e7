#pragma once

#include <QStringList>

// The command-line face of the scripting objects (CVScriptingModel): `corvale` with one of these options
// calls the running program over the session bus, prints what it answers and ends with status 0 only when
// the program did it (1 when it refused or is not running, 2 for a wrong command line):
//
//   --make-note TITLE TEXT [--group OBJECT]      prints the new note's object path
//   --import FILE... [--copy|--link|--move] [--group OBJECT] [--label NAME] [--tags "a, b"] [--rating N]
//            [--comments TEXT]
//   --import-url URL [--name NAME] [--as bookmark|archive|pdf] [--group OBJECT] ...the options above
//   --make-group NAME  |  --make-folder NAME [--in OBJECT]  |  --make-label NAME COLOR
//   --get OBJECT PROPERTY          prints the value (a list: one object path a line)
//   --set OBJECT PROPERTY VALUE
//   --list-group OBJECT            prints each item of the group: its identifier, a tab, its name
//
// OBJECT is an object path, "application", "root", "trash", "item:ID", or "group:NAME", "label:NAME",
// "tag:NAME", "tagbundle:NAME" (a name may use "*" and "?").
class CVScriptingClient {
public:
    // The exit status, or -1 when the arguments name no scripting option.
    static int runCommandLine(const QStringList& arguments);
};
