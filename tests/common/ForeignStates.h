#pragma once

#include <string>
#include <vector>

// Saved states that a host may hand back holding more than Vorn wrote: attributes, unknown
// and repeated elements, long and escaped text. Each is one Vorn accepts; `amount` is the
// value of "vorn" it carries (that of the last element naming it, as JUCE's parameter tree
// has always read it). The texts are UTF-8 and stay
// within the loader's bounds (64 KB, 16 levels), but JUCE would write much of their foreign
// content back larger than it came (non-ASCII characters, tabs and line ends as "&#N;").
// Plain C++: the test hosts share it.
struct ForeignState
{
    std::string what;
    std::string text;
    double amount;
};

inline std::vector<ForeignState> foreignStates()
{
    const auto repeated = [] (const std::string& piece, int times)
    {
        std::string s;
        s.reserve (piece.size() * (size_t) times);

        for (int i = 0; i < times; ++i)
            s += piece;

        return s;
    };

    const std::string cjk = "\xe4\xb8\xad";       // U+4E2D, three bytes
    const std::string emoji = "\xf0\x9f\x98\x80"; // U+1F600, four bytes

    std::vector<ForeignState> states;

    states.push_back ({ "a 15,000-character CJK attribute on the root (45 KB)",
                        "<STATE note=\"" + repeated (cjk, 15000) + "\"><PARAM id=\"vorn\" value=\"64\"/></STATE>", 64.0 });

    states.push_back ({ "40,000 tabs in an attribute (40 KB)",
                        "<STATE pad=\"" + repeated ("\t", 40000) + "\"><PARAM id=\"vorn\" value=\"12.5\"/></STATE>", 12.5 });

    states.push_back ({ "10,000 four-byte characters in an attribute of the PARAM",
                        "<STATE><PARAM id=\"vorn\" value=\"81\" face=\"" + repeated (emoji, 10000) + "\"/></STATE>", 81.0 });

    states.push_back ({ "escaped markup and line ends, 2,000 times",
                        "<STATE><PARAM id=\"vorn\" value=\"42.5\"/><NOTE text=\"" + repeated ("&#13;&#10;&lt;&amp;&quot;", 2000)
                            + "\"/></STATE>",
                        42.5 });

    states.push_back ({ "unknown elements nested 14 deep, with text",
                        "<STATE><PARAM id=\"vorn\" value=\"33.5\"/>" + repeated ("<deep level=\"x\">\t" + cjk, 14)
                            + repeated ("</deep>", 14) + "</STATE>",
                        33.5 });

    states.push_back ({ "3,000 unknown elements",
                        "<STATE>" + repeated ("<EXTRA key=\"\t" + cjk + "\"/>", 3000) + "<PARAM id=\"vorn\" value=\"90\"/></STATE>",
                        90.0 });

    states.push_back ({ "1,500 repeated PARAMs",
                        "<STATE>" + repeated ("<PARAM id=\"vorn\" value=\"10\"/>", 1500) + "<PARAM id=\"vorn\" value=\"72.5\"/></STATE>",
                        72.5 });

    states.push_back ({ "a PARAM of another id and repeated PARAMs with attributes of their own",
                        "<STATE><PARAM id=\"other\" value=\"10\"/><PARAM id=\"vorn\" value=\"99\" extra=\"yes\"/>"
                            "<PARAM id=\"vorn\" value=\"55\" extra=\"" + repeated (cjk, 2000) + "\"/></STATE>",
                        55.0 });

    states.push_back ({ "a lower-case root with attributes",
                        "<state version=\"2\" owner=\"" + repeated (cjk, 100) + "\"><PARAM id=\"vorn\" value=\"20\"/></state>", 20.0 });

    states.push_back ({ "a declaration, comments and character data",
                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<STATE><!-- " + repeated ("\t", 1000) + " --><![CDATA["
                            + repeated (cjk, 1000) + "]]><PARAM id=\"vorn\" value=\"88.5\"/>text</STATE>",
                        88.5 });

    states.push_back ({ "an element of another kind naming the parameter last",
                        "<STATE><PARAM id=\"vorn\" value=\"60\"/><SETTING id=\"vorn\" value=\"5\" note=\""
                            + repeated (cjk, 1000) + "\"/></STATE>",
                        5.0 });

    return states;
}
