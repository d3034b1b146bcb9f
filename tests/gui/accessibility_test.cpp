// The window as a screen reader reads it, through the accessibility bus (at-spi): the list
// as a named table of rows and cells, every field and box of the panel named.
#include "harness.h"

#include "../shell_output.h"

#include <wx/filename.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Accessible {
    int depth = 0;
    std::string role, name, states;
};

std::vector<Accessible> ParseTree(const std::string& text) {
    std::vector<Accessible> tree;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            fields.push_back(line.substr(start, tab - start));
        fields.push_back(line.substr(start));
        if (fields.size() != 4) continue;
        tree.push_back({std::stoi(fields[0]), fields[1], fields[2], fields[3]});
    }
    return tree;
}

// The children of tree[at], in order.
std::vector<std::size_t> Children(const std::vector<Accessible>& tree, std::size_t at) {
    std::vector<std::size_t> children;
    for (std::size_t i = at + 1; i < tree.size() && tree[i].depth > tree[at].depth; ++i)
        if (tree[i].depth == tree[at].depth + 1) children.push_back(i);
    return children;
}

std::string WriteTemp(const std::string& bytes) {
    const std::string path = wxFileName::CreateTempFileName("tarnwick-a11y").utf8_string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

}  // namespace

TEST(Accessibility, AScreenReaderReadsTheListsRowsAndCellsAndNamesEveryFieldAndBox) {
    const std::string first = WriteTemp(LabAnnouncement("lab", "Lab gateway", 2));
    const std::string second = WriteTemp(LabAnnouncement("other", "Second", 1));
    const std::string window = "^Tarnwick Toolkit v1.0$";
    // The program on a session bus of its own, which starts the accessibility bus for it; the
    // first row selected with the keyboard, then the tree read as a screen reader reads it.
    const std::string script = WriteTemp(
        std::string(TARNWICK_TOOLKIT) + " & p=$!\n"
        "trap 'kill $p' EXIT\n"
        "n=0; until xdotool search --onlyvisible --name '" + window + "' >/dev/null 2>&1; do\n"
        "  n=$((n+1)); [ $n -gt 200 ] && exit 5; sleep 0.05; done\n" +
        TARNWICK_CLI + " announce " + first + " >/dev/null\n" +
        TARNWICK_CLI + " announce " + second + " >/dev/null\nsleep 0.3\n"
        "xdotool search --onlyvisible --name '" + window + "' windowfocus --sync key Down\nsleep 0.5\n"
        "timeout 30 /usr/bin/python3 " TARNWICK_GUI_TOOLS "/accessible_tree.py 'Tarnwick Toolkit v1.0'\n");
    const ShellOutput read = RunShell("dbus-run-session -- sh " + script + " 2>/dev/null");
    std::remove(script.c_str());
    std::remove(first.c_str());
    std::remove(second.c_str());
    ASSERT_EQ(read.status, 0) << read.out;
    const std::vector<Accessible> tree = ParseTree(read.out);

    std::vector<std::size_t> tables;
    for (std::size_t i = 0; i < tree.size(); ++i)
        if (tree[i].role == "table") tables.push_back(i);
    ASSERT_EQ(tables.size(), 1u) << read.out;
    EXPECT_EQ(tree[tables[0]].name, "Gateways");
    const std::vector<std::size_t> rows = Children(tree, tables[0]);
    ASSERT_EQ(rows.size(), 2u) << read.out;
    const std::vector<std::vector<std::string>> cellTexts = {{"Lab gateway", "true", "3600"},
                                                             {"Second", "true", "3600"}};
    for (std::size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(tree[rows[r]].role, "table row");
        EXPECT_EQ(tree[rows[r]].name, cellTexts[r][0] + ", " + cellTexts[r][1] + ", " + cellTexts[r][2]);
        EXPECT_EQ(tree[rows[r]].states.find("selected") != std::string::npos, r == 0);
        std::vector<std::string> cells;
        for (std::size_t cell : Children(tree, rows[r])) {
            EXPECT_EQ(tree[cell].role, "table cell");
            cells.push_back(tree[cell].name);
        }
        EXPECT_EQ(cells, cellTexts[r]);
    }

    // Every field and box says what it is; the panel of the selected gateway has them all.
    std::vector<std::string> fields, boxes;
    for (const Accessible& a : tree) {
        if (a.role == "text") fields.push_back(a.name);
        if (a.role == "check box") boxes.push_back(a.name);
    }
    EXPECT_EQ(fields, (std::vector<std::string>{"eth0 IPv4 address", "eth0 netmask",
                                                "eth0 default gateway", "eth1 IPv4 address",
                                                "eth1 netmask", "eth1 default gateway"}));
    EXPECT_EQ(boxes, (std::vector<std::string>{"Has supervisor", "eth0 DHCP",
                                               "eth0 streaming interface", "eth1 DHCP",
                                               "eth1 streaming interface"}));
}
