// KV0 writer and reader: layout, defaults and their exceptions, escaping,
// references, refusals, and read-then-write identity.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "defdoc/first_document.hpp"
#include "defdoc/kv0_reader.hpp"
#include "defdoc/kv0_writer.hpp"
#include "defdoc/model.hpp"
#include "defdoc/schema.hpp"
#include "defdoc/uuid.hpp"

namespace {
namespace QX_UNIT {

using namespace quilix::defdoc;

// A valid identifier made from a small number, for fixtures.
std::string U(int n) {
    char s[40];
    std::snprintf(s, sizeof s, "00000000-0000-4000-8000-%012x", n);
    return s;
}
Uuid id(int n) { return *Uuid::parse(U(n)); }

const std::string kHead = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KV0 version=\"1.1\" packageUris=\"") +
                          std::string(kFrontEndSchemaUri) + " " + std::string(kAnnotationSchemaUri) + "\">";

std::string document(const std::string& body) { return kHead + body + "\n</KV0>"; }

std::string write(const std::function<void(Kv0Writer&)>& build) {
    std::ostringstream out;
    Kv0Writer w(out);
    build(w);
    w.finish();
    return out.str();
}

std::string rewrite(const std::string& text) {
    std::ostringstream out;
    writeDocument(out, readDocument(text));
    return out.str();
}

// An object element line at `depth` levels, as the layout rules place it.
std::string open(int depth, const std::string& element, const std::string& type, int n) {
    return "\n" + std::string(2 * depth, ' ') + "<" + element + " type=\"" + type + "\" uuid=\"" + U(n) + "\">";
}
std::string empty(int depth, const std::string& element, const std::string& type, int n) {
    return "\n" + std::string(2 * depth, ' ') + "<" + element + " type=\"" + type + "\" uuid=\"" + U(n) + "\"/>";
}
std::string close(int depth, const std::string& element) {
    return "\n" + std::string(2 * depth, ' ') + "</" + element + ">";
}
std::string value(int depth, const std::string& element, const std::string& text) {
    return "\n" + std::string(2 * depth, ' ') + "<" + element + ">" + text + "</" + element + ">";
}

const std::string kInt = "tarsk.ast.types.IntegerType";
const std::string kBase = "tarsk.ast.types.BaseClass";
const std::string kStruct = "tarsk.ast.types.StructType";
const std::string kArray = "tarsk.ast.types.ArrayType";
const std::string kBuild = "kxAnnotation.AbsolutePathBuildInfo";
const std::string kArg = "kxAnnotation.Argument";
const std::string kMethod = "tarsk.ast.types.Method";
const std::string kFile = "tarsk.ast.source.SourceFile";
const std::string kEnum = "tarsk.ast.types.EnumType";

struct WriteCase {
    const char* label;
    std::function<void(Kv0Writer&)> build;
    std::string body;
};

TEST(ResourceKv0Write, DefaultsAreDroppedAndTheExceptionsWritten) {
    const std::vector<WriteCase> cases = {
        {"signed int: IsSigned true and Kind SignedInt are defaults",
         [](Kv0Writer& w) {
             w.beginRoot(kInt, id(1));
             w.boolean("IsSigned", true);
             w.word("Kind", "SignedInt");
             w.integer("NumBits", 32);
             w.string("Name", "int");
             w.endObject();
         },
         open(1, kInt, kInt, 1) + value(2, "NumBits", "32") + value(2, "Name", "int") + close(1, kInt)},
        {"unsigned long: IsSigned written only as false",
         [](Kv0Writer& w) {
             w.beginRoot(kInt, id(1));
             w.boolean("IsSigned", false);
             w.word("Kind", "UnsignedLong");
             w.integer("NumBits", 64);
             w.endObject();
         },
         open(1, kInt, kInt, 1) + value(2, "IsSigned", "false") + value(2, "Kind", "UnsignedLong") +
             value(2, "NumBits", "64") + close(1, kInt)},
        {"direct base writes no IsDirect, an indirect one writes false",
         [](Kv0Writer& w) {
             w.beginRoot(kStruct, id(1));
             w.beginObject("BaseClasses", kBase, id(2));
             w.boolean("IsDirect", false);
             w.boolean("IsVirtual", true);
             w.reference("Type", kStruct, id(1));
             w.endObject();
             w.beginObject("BaseClasses", kBase, id(3));
             w.boolean("IsDirect", true);
             w.boolean("IsVirtual", false);
             w.endObject();
             w.endObject();
         },
         open(1, kStruct, kStruct, 1) + open(2, "BaseClasses", kBase, 2) + value(3, "IsDirect", "false") +
             value(3, "IsVirtual", "true") + empty(3, "Type", kStruct, 1) + close(2, "BaseClasses") +
             empty(2, "BaseClasses", kBase, 3) + close(1, kStruct)},
        {"Dimensions is written at 0, also when never given; -1 keeps its sign",
         [](Kv0Writer& w) {
             w.beginRoot(kArray, id(1));
             w.endObject();
             w.beginRoot(kArray, id(2));
             w.integer("Dimensions", -1);
             w.endObject();
         },
         open(1, kArray, kArray, 1) + value(2, "Dimensions", "0") + close(1, kArray) + open(1, kArray, kArray, 2) +
             value(2, "Dimensions", "-1") + close(1, kArray)},
        {"build information writes both flag texts, empty",
         [](Kv0Writer& w) {
             w.beginRoot(kBuild, id(1));
             w.boolean("verbose", true);
             w.endObject();
         },
         open(1, kBuild, kBuild, 1) + value(2, "additionalCompilerFlags", "") +
             value(2, "additionalLinkerFlags", "") + value(2, "verbose", "true") + close(1, kBuild)},
        {"outerConstness is written, false too, next to outerStorage",
         [](Kv0Writer& w) {
             w.beginRoot(kArg, id(1));
             w.boolean("outerConstness", false);
             w.word("outerStorage", "Value");
             w.endObject();
         },
         open(1, kArg, kArg, 1) + value(2, "outerConstness", "false") + value(2, "outerStorage", "Value") +
             close(1, kArg)},
        {"false, 0, empty text and the default enumerator write nothing: an empty element",
         [](Kv0Writer& w) {
             w.beginRoot(kMethod, id(1));
             w.word("Access", "Public");
             w.boolean("IsAbstract", false);
             w.string("Comments", "");
             w.integer("NumOptionalParams", 0);
             w.endObject();
         },
         empty(1, kMethod, kMethod, 1)},
        {"objects with nothing written are empty elements wherever they are owned",
         [](Kv0Writer& w) {
             w.beginRoot("tarsk.ast.Project", id(1));
             w.beginObject("GlobalScope", "tarsk.ast.GlobalScope", id(2));
             w.endObject();
             w.endObject();
             w.beginRoot("kxAnnotation.FunctionAnnotation", id(3));
             w.beginObject("integrationStatus", "kxAnnotation.IntegrationStatus", id(4));
             w.boolean("inInterface", false);
             w.endObject();
             w.beginObject("opaqueTypeInfo", "kxAnnotation.OpaqueTypeFunctionInfo", id(5));
             w.endObject();
             w.endObject();
         },
         open(1, "tarsk.ast.Project", "tarsk.ast.Project", 1) +
             empty(2, "GlobalScope", "tarsk.ast.GlobalScope", 2) + close(1, "tarsk.ast.Project") +
             open(1, "kxAnnotation.FunctionAnnotation", "kxAnnotation.FunctionAnnotation", 3) +
             empty(2, "integrationStatus", "kxAnnotation.IntegrationStatus", 4) +
             empty(2, "opaqueTypeInfo", "kxAnnotation.OpaqueTypeFunctionInfo", 5) +
             close(1, "kxAnnotation.FunctionAnnotation")},
        {"empty string items of a repeated property are start-and-end tags",
         [](Kv0Writer& w) {
             w.beginRoot(kEnum, id(1));
             w.string("EnumeratorComments", "");
             w.string("EnumeratorComments", "second");
             w.string("EnumeratorComments", "");
             w.endObject();
         },
         open(1, kEnum, kEnum, 1) + value(2, "EnumeratorComments", "") + value(2, "EnumeratorComments", "second") +
             value(2, "EnumeratorComments", "") + close(1, kEnum)},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string text = write(c.build);
        EXPECT_EQ(text, document(c.body));
        EXPECT_EQ(rewrite(text), text);
    }
}

TEST(ResourceKv0Write, ValuesAreEscapedAndReadBackUnchanged) {
    struct Case {
        std::string value, written;
    };
    const std::vector<Case> cases = {
        {"a&b<c>d'e\"f", "a&amp;b&lt;c&gt;d&apos;e&quot;f"},
        {"&amp; stays text", "&amp;amp; stays text"},
        {"tab\tand \xc3\xbc \xe2\x82\xac \xf0\x9d\x84\x9e", "tab\tand \xc3\xbc \xe2\x82\xac \xf0\x9d\x84\x9e"},
        {"line one\n    line two", "line one\n    line two"},
        {"ends in a line feed and a blank\n ", "ends in a line feed and a blank\n "},
        {"\n\n", "\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        const std::string text = write([&](Kv0Writer& w) {
            w.beginRoot(kFile, id(1));
            w.string("Path", c.value);
            w.endObject();
        });
        EXPECT_EQ(text, document(open(1, kFile, kFile, 1) + value(2, "Path", c.written) + close(1, kFile)));
        const Document doc = readDocument(text);
        ASSERT_EQ(doc.roots.size(), 1u);
        EXPECT_EQ((*doc.roots[0])["Path"].at(0).text, c.value);
        EXPECT_EQ(rewrite(text), text);
    }
}

// Forward references, an object named from many places (before and after its
// empty defining element), an object owned and named at once, and the
// unnamed roots: all read back as single objects and rewrite identically.
const std::string kGraph = document(
    open(1, "tarsk.ast.Project", "tarsk.ast.Project", 1) +
    open(2, "Compilations", "tarsk.ast.source.CompilationUnit", 2) + empty(3, "Files", kFile, 10) +
    open(3, "Symbols", "tarsk.ast.types.FunctionType", 3) + empty(4, "ParamTypes", "tarsk.ast.types.BooleanType", 4) +
    empty(4, "ParamTypes", "tarsk.ast.types.BooleanType", 4) + empty(4, "RetType", "tarsk.ast.types.BooleanType", 4) +
    close(3, "Symbols") + empty(3, "Symbols", "tarsk.ast.types.BooleanType", 4) +
    open(3, "Symbols", "tarsk.ast.types.QualifiedType", 5) + value(4, "IsConst", "true") +
    empty(4, "Type", "tarsk.ast.types.BooleanType", 4) + close(3, "Symbols") +
    open(3, "Symbols", "tarsk.ast.types.TypedefType", 6) + empty(4, "Type", "tarsk.ast.types.QualifiedType", 5) +
    value(4, "Name", "cbool") + open(4, "DefPos", "tarsk.ast.source.SourcePosition", 7) + value(5, "Col", "3") +
    empty(5, "File", kFile, 10) + value(5, "Line", "12") + close(4, "DefPos") + close(3, "Symbols") +
    close(2, "Compilations") + open(2, "Files", kFile, 10) + value(3, "IsTopLevelFile", "true") +
    value(3, "Path", "include/a.hpp") + close(2, "Files") + close(1, "tarsk.ast.Project") +
    open(1, "kxAnnotation.FixedDimension", "kxAnnotation.FixedDimension", 8) + value(2, "value", "7") +
    close(1, "kxAnnotation.FixedDimension") + empty(1, "kxAnnotation.FixedDimension", "kxAnnotation.FixedDimension", 9));

TEST(ResourceKv0Read, ReferencesResolveToOneObjectEach) {
    const Document doc = readDocument(kGraph);
    ASSERT_EQ(doc.roots.size(), 3u);
    const Object& project = *doc.roots[0];
    const Object& unit = *project["Compilations"].at(0).object;
    const Object& file = *project["Files"].at(0).object;
    EXPECT_EQ(unit["Files"].at(0).object, &file);
    const auto& symbols = unit["Symbols"];
    ASSERT_EQ(symbols.size(), 4u);
    const Object* boolean = symbols[1].object;
    EXPECT_EQ(boolean->type->name, "tarsk.ast.types.BooleanType");
    EXPECT_TRUE(boolean->defined);
    for (const Item& param : (*symbols[0].object)["ParamTypes"]) EXPECT_EQ(param.object, boolean);
    EXPECT_EQ((*symbols[0].object)["RetType"].at(0).object, boolean);
    EXPECT_EQ((*symbols[2].object)["Type"].at(0).object, boolean);
    const Object& position = *(*symbols[3].object)["DefPos"].at(0).object;
    EXPECT_EQ(position["File"].at(0).object, &file);
    EXPECT_EQ(position["Line"].at(0).text, "12");
    EXPECT_TRUE((*doc.roots[2])["value"].empty());
    EXPECT_EQ(doc.objectCount(), 10u);
    EXPECT_EQ(rewrite(kGraph), kGraph);
}

struct Malformed {
    const char* label;
    std::string text;
    const char* error;
};

std::string withId(const std::string& type, const std::string& uuid) {
    return "\n  <" + type + " type=\"" + type + "\" uuid=\"" + uuid + "\"/>";
}

std::string root(const std::string& inner) {
    return document(open(1, kFile, kFile, 1) + inner + close(1, kFile));
}

TEST(ResourceKv0Read, MalformedInputIsRefused) {
    const std::string pos = "tarsk.ast.source.SourcePosition";
    const std::vector<Malformed> cases = {
        {"other declaration", "<?xml version=\"1.1\"?>" + document("").substr(38), "declaration"},
        {"other root", std::string(kHead).replace(kHead.find("<KV0"), 4, "<KV1") + "\n</KV0>", "KV0"},
        {"other version", std::string(kHead).replace(kHead.find("1.1\""), 3, "1.0") + "\n</KV0>",
         "unsupported version \"1.0\""},
        {"other schemas", std::string(kHead).replace(kHead.find("urn:"), 4, "urx:") + "\n</KV0>",
         "unknown schema identifiers"},
        {"document type", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE KV0 [<!ENTITY e \"x\">]>", "KV0"},
        {"entity use", root(value(2, "Path", "&e;")), "unknown entity reference &e;"},
        {"character reference", root(value(2, "Path", "&#60;")), "character references are not used"},
        {"raw greater-than", root(value(2, "Path", "a>b")), "must be written as an entity reference"},
        {"raw quote", root(value(2, "Path", "a\"b")), "must be written as an entity reference"},
        {"carriage return", root(value(2, "Path", "a\r\nb")), "carriage return"},
        {"line ending in a blank", root(value(2, "Path", "a \nb")), "line would end in a blank"},
        {"comment", root("\n    <!-- c -->"), "comments"},
        {"character data section", root(value(2, "Path", "<![CDATA[x]]>")), "markup inside its value"},
        {"processing instruction", root("\n    <?pi x?>"), "processing instructions"},
        {"namespace prefix", root("\n    <a:Path>x</a:Path>"), "namespaces"},
        {"line feed after the root", document("") + "\n", "nothing may follow"},
        {"bad indentation", root("\n   <Path>x</Path>"), "indented by 3 blanks"},
        {"text beside elements", root("x"), "text beside child elements"},
        {"unknown type", document(empty(1, "tarsk.ast.Nothing", "tarsk.ast.Nothing", 1)), "unknown type"},
        {"root named unlike its type", document(empty(1, kFile, kInt, 1)), "carries type"},
        {"unknown property", root(value(2, "Colour", "red")), "has no property Colour"},
        {"properties out of order", root(value(2, "Path", "p") + value(2, "IsInclude", "true")),
         "stands after Path"},
        {"single-valued property twice", root(value(2, "Path", "p") + value(2, "Path", "q")), "written twice"},
        {"scalar as empty element", root("\n    <Path/>"), "written as an empty element"},
        {"scalar with attributes", root(empty(2, "Path", kFile, 2)), "carries attributes"},
        {"false written", root(value(2, "IsInclude", "false")), "written at its default"},
        {"empty text written", root(value(2, "Path", "")), "written at its default"},
        {"zero written", document(open(1, pos, pos, 1) + value(2, "Col", "0") + close(1, pos)),
         "written at its default"},
        {"default enumerator written",
         document(open(1, kMethod, kMethod, 1) + value(2, "Access", "Public") + close(1, kMethod)),
         "not an enumerator"},
        {"unknown enumerator",
         document(open(1, kMethod, kMethod, 1) + value(2, "Access", "Friendly") + close(1, kMethod)),
         "not an enumerator"},
        {"boolean spelled otherwise", root(value(2, "IsInclude", "yes")), "true or false"},
        {"integer with leading zero", document(open(1, pos, pos, 1) + value(2, "Col", "07") + close(1, pos)),
         "plain decimal"},
        {"integer beyond 64 bits",
         document(open(1, pos, pos, 1) + value(2, "Col", "9223372036854775808") + close(1, pos)), "plain decimal"},
        {"always-written property missing", document(empty(1, kArray, kArray, 1)), "always written"},
        {"outerConstness without outerStorage",
         document(open(1, kArg, kArg, 1) + value(2, "outerConstness", "true") + close(1, kArg)),
         "exactly when outerStorage"},
        {"start and end tag without properties", root(""), "must be an empty element"},
        {"attributes in other order",
         document("\n  <" + kFile + " uuid=\"" + U(1) + "\" type=\"" + kFile + "\"/>"), "type and uuid"},
        {"upper-case identifier", document(withId(kFile, "00000000-0000-4000-8000-00000000000A")),
         "version-4 identifier"},
        {"identifier of version 1", document(withId(kFile, "00000000-0000-1000-8000-000000000001")),
         "version-4 identifier"},
        {"identifier defined twice", document(empty(1, kFile, kFile, 1) + empty(1, kFile, kFile, 1)),
         "defined twice"},
        {"reference never defined", root(empty(2, "IncludedFiles", kFile, 2)), "never defined"},
        {"reference type differs from definition",
         document(open(1, pos, pos, 1) + empty(2, "File", kFile, 2) + close(1, pos) + empty(1, pos, pos, 2)),
         "referenced as tarsk.ast.source.SourceFile"},
        {"reference with content",
         document(open(1, pos, pos, 1) + open(2, "File", kFile, 2) + value(3, "Path", "p") + close(2, "File") +
                  close(1, pos)),
         "must be an empty element"},
        {"containment of a wrong type", document(open(1, pos, pos, 1) + empty(2, "File", pos, 2) + close(1, pos)),
         "cannot hold"},
        {"truncated", root("").substr(0, root("").size() - 8), "unexpected end"},
    };
    for (const Malformed& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            readDocument(c.text);
            ADD_FAILURE() << "accepted:\n" << c.text;
        } catch (const DefdocError& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
}

TEST(ResourceKv0Write, BadObjectsAreRefused) {
    struct Case {
        const char* label;
        std::function<void(Kv0Writer&)> build;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"unknown type", [](Kv0Writer& w) { w.beginRoot("tarsk.ast.Nothing", id(1)); }, "unknown type"},
        {"unknown property",
         [](Kv0Writer& w) {
             w.beginRoot(kFile, id(1));
             w.string("Colour", "red");
         },
         "has no property Colour"},
        {"order", 
         [](Kv0Writer& w) {
             w.beginRoot(kFile, id(1));
             w.string("Path", "p");
             w.boolean("IsInclude", true);
         },
         "given after Path"},
        {"kind",
         [](Kv0Writer& w) {
             w.beginRoot(kFile, id(1));
             w.integer("Path", 3);
         },
         "string property"},
        {"control character",
         [](Kv0Writer& w) {
             w.beginRoot(kFile, id(1));
             w.string("Path", "a\x01");
         },
         "control character"},
        {"carriage return",
         [](Kv0Writer& w) {
             w.beginRoot(kFile, id(1));
             w.string("Path", "a\r\n");
         },
         "control character 13"},
        {"invalid UTF-8",
         [](Kv0Writer& w) {
             w.beginRoot(kFile, id(1));
             w.string("Path", "\xc3(");
         },
         "invalid UTF-8"},
        {"line ending in a blank",
         [](Kv0Writer& w) {
             w.beginRoot(kFile, id(1));
             w.string("Path", "a \nb");
         },
         "end in a blank"},
        {"unknown enumerator",
         [](Kv0Writer& w) {
             w.beginRoot(kMethod, id(1));
             w.word("Access", "Friendly");
         },
         "not an enumerator"},
        {"containment of a wrong type",
         [](Kv0Writer& w) {
             w.beginRoot(kStruct, id(1));
             w.beginObject("Methods", kFile, id(2));
         },
         "cannot hold"},
        {"outerConstness without outerStorage",
         [](Kv0Writer& w) {
             w.beginRoot(kArg, id(1));
             w.boolean("outerConstness", true);
             w.endObject();
         },
         "exactly when outerStorage"},
        {"identifier defined twice",
         [](Kv0Writer& w) {
             w.beginRoot(kFile, id(1));
             w.endObject();
             w.beginRoot(kFile, id(1));
             w.endObject();
             w.finish();
         },
         "defined twice"},
        {"reference never defined",
         [](Kv0Writer& w) {
             w.beginRoot(kFile, id(1));
             w.reference("IncludedFiles", kFile, id(2));
             w.endObject();
             w.finish();
         },
         "never defined"},
        {"reference type differs",
         [](Kv0Writer& w) {
             w.beginRoot("tarsk.ast.types.PointerType", id(1));
             w.reference("Type", kInt, id(2));
             w.endObject();
             w.beginRoot(kStruct, id(2));
             w.endObject();
             w.finish();
         },
         "defined as tarsk.ast.types.StructType"},
        {"open object at finish",
         [](Kv0Writer& w) {
             w.beginRoot(kFile, id(1));
             w.finish();
         },
         "open object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::ostringstream out;
        try {
            Kv0Writer w(out);
            c.build(w);
            ADD_FAILURE() << "accepted";
        } catch (const DefdocError& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
}

TEST(ResourceKv0Schema, HoldsTheFiftySixTypes) {
    const Schema& s = modelSchema();
    EXPECT_EQ(s.size(), 56u);
    std::map<std::string, int> perNamespace;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const std::string& name = s.type(static_cast<std::uint16_t>(i)).name;
        ++perNamespace[name.substr(0, name.rfind('.'))];
    }
    EXPECT_EQ(perNamespace, (std::map<std::string, int>{{"tarsk.ast", 8},
                                                          {"tarsk.ast.source", 4},
                                                          {"tarsk.ast.types", 24},
                                                          {"tarsk.ast.constants", 4},
                                                          {"kxAnnotation", 16}}));
}

TEST(ResourceUuid, GeneratorDrawsDistinctVersion4IdentifiersReproducibly) {
    UuidGenerator a(42), b(42), c(43);
    std::set<std::string> seen;
    for (int i = 0; i < 10000; ++i) {
        const std::string s = a.next().str();
        ASSERT_TRUE(Uuid::parse(s)) << s;
        EXPECT_TRUE(seen.insert(s).second) << s;
        EXPECT_EQ(b.next().str(), s);
    }
    EXPECT_EQ(seen.count(c.next().str()), 0u);
}

TEST(ResourceUuid, ParseAcceptsOnlyTheWrittenForm) {
    EXPECT_TRUE(Uuid::parse("0f1e2d3c-4b5a-4968-b7a6-9584736251f0"));
    for (const char* bad : {"0F1E2D3C-4B5A-4968-B7A6-9584736251F0", "0f1e2d3c-4b5a-1968-b7a6-9584736251f0",
                            "0f1e2d3c-4b5a-4968-c7a6-9584736251f0", "0f1e2d3c4b5a-4968-b7a6-9584736251f0-",
                            "0f1e2d3c-4b5a-4968-b7a6-9584736251f", "{0f1e2d3c-4b5a-4968-b7a6-9584736251f}"})
        EXPECT_FALSE(Uuid::parse(bad)) << bad;
}

// The fixed records alone: their roots, their references, and identity after
// reading and writing again.
TEST(ResourceFirstDocument, ReadsBackAndRewritesByteForByte) {
    std::ostringstream first;
    {
        Kv0Writer w(first);
        writeFirstDocument(w);
    }
    const std::string text = first.str();
    std::ostringstream again;
    Kv0Writer w(again);
    writeFirstDocument(w);
    EXPECT_EQ(text, again.str()) << "the fixed records are not reproducible";
    const Document doc = readDocument(text);
    std::vector<std::string> roots;
    for (const Object* r : doc.roots) roots.push_back(r->type->name);
    const std::string fa = "kxAnnotation.FundamentalArray";
    EXPECT_EQ(roots, (std::vector<std::string>{fa, fa, "tarsk.ast.Project", "kxAnnotation.FunctionTypeAnnotation", fa,
                                               fa, fa, fa, fa, fa, fa, fa, fa}));
    const Object& unit = *(*doc.roots[2])["Compilations"].at(0).object;
    const Object& build = *unit["Annotations"].at(0).object;
    std::vector<std::string> elementTypes;
    for (const Item& ref : build["fundamentalArrays"]) elementTypes.push_back((*ref.object)["cppElemType"].at(0).text);
    EXPECT_EQ(elementTypes, (std::vector<std::string>{"bool", "char", "double", "float", "int", "short", "signed char",
                                                      "unsigned char", "unsigned long", "unsigned short",
                                                      "std::string"}));
    EXPECT_EQ(build["functionTypes"].at(0).object, doc.roots[3]);
    EXPECT_EQ(rewrite(text), text);
}

}  // namespace QX_UNIT
}  // namespace
