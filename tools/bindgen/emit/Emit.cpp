#include "emit/Emit.hpp"

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "match/TypeSpelling.hpp"

namespace bindgen {
namespace {

// The runtime's parameter type for an element.
std::string argType(const Element& e) {
    if (const int n = arrayExtent(e); n >= 0) return "kx::FixedArray<" + cxxTypeName(e.type) + ", " + std::to_string(n) + ">";
    return cxxDeclaredType(e);
}

std::string argList(int k) {
    std::string s;
    for (int i = 0; i < k; ++i) s += (i ? ", a" : "a") + std::to_string(i) + ".get()";
    return s;
}

// ret() with the result form the key writes, where it differs from what the
// declaration's type gives, and the after-steps `after` (", g0, ...").
std::string retCall(const Match& m, const std::string& call, const std::string& after) {
    std::string form;
    if (m.constResult)
        form = "<kx::ConstValue>";
    else if (m.parsed.result.word.empty() && m.declReturnsReference)
        form = "<kx::ByValue>";
    return "kx::ret" + form + "(c, KX_CALL(" + call + ")" + after + ")";
}

// The variables that keep what guards with an after-step returned: ", g<i>"
// for guard i.
std::string afterSteps(const std::vector<GuardCall>& guards) {
    std::string s;
    for (std::size_t i = 0; i < guards.size(); ++i)
        if (guards[i].after) s += ", g" + std::to_string(i);
    return s;
}

// The frame's arguments: the passthrough's own, then its policy constant.
std::string frameArgs(bool withPolicy) { return withPolicy ? "KX_PT_ARGS, kPolicy" : "KX_PT_ARGS"; }

const char* kClose = "    });\n";

}  // namespace

std::string emitOverride(const std::string& function, bool withPolicy) {
    return "    kx::runPassThrough(" + frameArgs(withPolicy) + ", " + function + ");\n";
}

std::string emitClassArray(const std::string& cls, const std::string& op, bool withPolicy) {
    return "    kx::ClassArray<" + cls + ">::" + op + "(" + frameArgs(withPolicy) + ");\n";
}

std::string emitFundamentalArray(const std::string& type, const std::string& op) {
    return "    kx::FundamentalArray<" + type + ">::" + op + "(KX_PT_ARGS);\n";
}

std::string emitBody(const Match& m, bool withPolicy, const std::vector<GuardCall>& guards) {
    const KeyParts& p = m.parsed;
    const std::string cls = cxxTypeName(p.scope);
    const std::string after = afterSteps(guards);
    if (!after.empty() && m.kind != DeclKind::Method && m.kind != DeclKind::StaticMethod && m.kind != DeclKind::Function)
        throw std::runtime_error("an after-step for a key that is no call: " + m.key->text);
    std::ostringstream b;
    // The guards' calls before a call over the object (if any) and the first k
    // arguments, then the call itself.
    auto guarded = [&](bool self, int k, const std::string& statement) {
        if (guards.empty()) return statement + ";\n";
        std::string given = self ? "self.get()" : "";
        if (k > 0) given += (self ? ", " : "") + argList(k);
        std::string s = "{\n";
        for (std::size_t i = 0; i < guards.size(); ++i)
            s += "            " + (guards[i].after ? "auto g" + std::to_string(i) + " = " : std::string()) +
                 guards[i].function + "(" + given + ");\n";
        return s + "            " + statement + ";\n        }\n";
    };
    b << "    kx::runPassThrough(" << frameArgs(withPolicy) << ", [](kx::Call& c) {\n";
    switch (m.kind) {
        case DeclKind::Destructor:
            b << "        if (!kx::fixedInputs(c, 1)) return;\n";
            b << "        kx::kxCppRelease<" << cls << ">(c.input(0));\n";
            break;
        case DeclKind::Field:
            b << "        if (!kx::counts(c, " << (m.key->family == Family::DMS ? 2 : 1) << ", "
              << (m.key->family == Family::DMS ? 2 : 1) << ")) return;\n";
            b << "        kx::Arg<" << cls << "&> self(c, 0);\n";
            if (m.key->family == Family::DMS && !guards.empty()) {
                // A write's guards see the object and the converted value.
                b << "        kx::setMember(c, self.get()." << m.callee << ", [&](const auto& value) {\n";
                for (const GuardCall& g : guards) b << "            " << g.function << "(self.get(), value);\n";
                b << "        });\n";
            } else {
                b << "        " << guarded(true, 0, std::string("kx::") + (m.key->family == Family::DMS ? "setMember" : "getMember") +
                                         "(c, self.get()." + m.callee + ")");
            }
            break;
        case DeclKind::StaticField:
            if (m.key->family == Family::DMS) throw std::runtime_error("a static data member is never written: " + m.key->text);
            b << "        if (!kx::counts(c, 0, 0)) return;\n";
            b << "        kx::ret(c, [] { return " << cls << "::" << m.callee << "; });\n";
            break;
        case DeclKind::Constructor:
        case DeclKind::Method:
        case DeclKind::StaticMethod:
        case DeclKind::Function: {
            const int offset = m.kind == DeclKind::Method ? 1 : 0;
            b << "        if (!kx::counts(c, " << m.required + offset << ", " << m.total + offset << ")) return;\n";
            // A const method's object is watched as any object the call may change (its mutable
            // state may be), but its headers are only read.
            if (offset)
                b << "        kx::Arg<" << cls << "&> self(c, 0" << (m.constMethod ? ", kx::Access::Read" : "") << ");\n";
            auto call = [&](int k) {
                switch (m.kind) {
                    case DeclKind::Constructor:
                        return std::string("kx::construct<") + cls + ">(c" + (k ? ", " : "") + argList(k) + ")";
                    case DeclKind::Method:
                        return retCall(m, "self.get()." + m.callee + m.templateArgs + "(" + argList(k) + ")", after);
                    case DeclKind::StaticMethod:
                        return retCall(m, cls + "::" + m.callee + m.templateArgs + "(" + argList(k) + ")", after);
                    default:
                        return retCall(m, m.callee + m.templateArgs + "(" + argList(k) + ")", after);
                }
            };
            for (int k = 0; k < m.total; ++k) {
                if (k >= m.required) b << "        if (c.count() == " << k + offset << ") " << guarded(offset, k, "return " + call(k));
                b << "        kx::Arg<" << argType(p.params[static_cast<std::size_t>(k)]) << "> a" << k << "(c, " << k + offset
                  << ");\n";
            }
            b << "        " << guarded(offset, m.total, "return " + call(m.total));
            break;
        }
        case DeclKind::None:
            throw std::runtime_error("no declaration for " + m.key->text);
    }
    b << kClose;
    return b.str();
}

std::string emitClassInfo(const quilix::tables::ClassTable& classes, const HeaderMembers& headerMembers) {
    std::ostringstream o;
    o << "namespace kx {\n";
    for (const quilix::tables::ClassRow& r : classes.rows) {
        o << "template <> struct ClassInfo<" << cxxTypeName(r.name) << "> {\n";
        o << "    static constexpr std::uint32_t id = " << r.id << ";\n";
        // The name as keys spell it, which the runtime's reasons name the class by.
        if (r.name.find_first_of("\"\\") != std::string::npos)
            throw std::runtime_error("a class name with a quote or backslash: " + r.name);
        o << "    static constexpr const char* name = \"" << r.name << "\";\n";
        if (r.container) o << "    static constexpr std::uint32_t container = " << r.container << ";\n";
        o << "    using Derived = Types<";
        for (std::size_t i = 0; i < r.derived.size(); ++i) {
            auto it = classes.byId.find(r.derived[i]);
            if (it == classes.byId.end()) throw std::runtime_error("unknown derived identifier of " + r.name);
            o << (i ? ", " : "") << cxxTypeName(classes.rows[it->second].name);
        }
        o << ">;\n};\n";
    }
    o << "}  // namespace kx\n";
    // A class whose objects hold matrix headers builds only where its layout
    // says where they lie; the first few member paths name them. One that
    // holds an object a use checks through a shared pointer builds only
    // where its layout says it holds it.
    const std::size_t kNamed = 6;
    for (const quilix::tables::ClassRow& r : classes.rows) {
        const auto it = headerMembers.find(r.id);
        if (it == headerMembers.end()) continue;
        const std::string cls = cxxTypeName(r.name);
        std::vector<std::string> names;
        for (const HeaderPath& p : it->second.paths)
            if (std::find(names.begin(), names.end(), p.path) == names.end()) names.push_back(p.path);
        if (!names.empty()) {
            std::string paths;
            for (std::size_t i = 0; i < names.size() && i <= kNamed; ++i)
                paths += (i ? ", " : "") + (i < kNamed ? names[i] : std::string("..."));
            o << "static_assert(kx::kLaysOutHeaders<" << cls << ">, \"" << cls << " holds matrix headers (" << paths
              << "): say where they lie in bindings/layouts.hpp\");\n";
        }
        for (const HeldMember& h : it->second.held)
            o << "static_assert(kx::HoldsThrough<" << cls << ", " << h.pointee << ">, \"" << cls << " holds a " << h.pointee
              << " through its shared pointer member " << h.path << ": say so in bindings/layouts.hpp (held)\");\n";
    }
    return o.str();
}

namespace {
const char* containerName(Container c) {
    switch (c) {
        case Container::Vector: return "Vector";
        case Container::Array: return "Array";
        default: return "None";
    }
}
const char* kindName(HeaderKind k) {
    switch (k) {
        case HeaderKind::UMat: return "UMat";
        case HeaderKind::MatExpr: return "MatExpr";
        default: return "Mat";
    }
}
std::string quoted(const std::string& s) {
    if (s.find_first_of("\"\\") != std::string::npos) throw std::runtime_error("a name with a quote or backslash: " + s);
    return "\"" + s + "\"";
}
}  // namespace

std::string emitHeaderPaths(const quilix::tables::ClassTable& classes, const HeaderMembers& headerMembers) {
    std::size_t steps = 1;
    for (const auto& [id, c] : headerMembers)
        for (const HeaderPath& p : c.paths) steps = std::max(steps, p.segments.size());
    std::ostringstream o;
    o << "namespace kx::gen {\n";
    o << "// How a step reaches the next: in the member itself, or in each element of\n"
         "// the std::vector, or of the C or std::array, that the member is.\n";
    o << "enum class Container : std::uint8_t { None, Vector, Array };\n";
    o << "enum class HeaderKind : std::uint8_t { Mat, UMat, MatExpr };\n";
    o << "// A member at `offset` bytes from the start of the object or element it\n"
         "// lies in (an empty name: the elements of the container before), and\n"
         "// the type, size and count (in an array) of a container's elements.\n";
    o << "struct Segment {\n    std::string_view name;\n    std::uint64_t offset;\n    Container container;\n"
         "    std::string_view elementType;\n    std::uint64_t elementSize;\n    std::uint64_t extent;\n};\n";
    o << "inline constexpr std::size_t kMaxSegments = " << steps << ";\n";
    o << "struct HeaderPath {\n    std::uint32_t classId;\n    std::string_view cls;\n    std::string_view path;\n"
         "    HeaderKind kind;\n    std::size_t segmentCount;\n    std::array<Segment, kMaxSegments> segments;\n};\n";
    o << "// A shared-pointer member whose pointee a use of the object checks.\n";
    o << "struct HeldMember {\n    std::uint32_t classId;\n    std::string_view cls;\n    std::string_view path;\n"
         "    std::uint64_t offset;\n    std::string_view pointee;\n};\n";
    std::size_t nPaths = 0, nHeld = 0;
    std::ostringstream paths, held, types;
    for (const quilix::tables::ClassRow& r : classes.rows) {
        const auto it = headerMembers.find(r.id);
        if (it == headerMembers.end()) continue;
        const std::string cls = quoted(r.name);
        types << (types.tellp() == 0 ? "\n    " : ",\n    ") << cxxTypeName(r.name);
        for (const HeaderPath& p : it->second.paths) {
            paths << "    {" << r.id << ", " << cls << ", " << quoted(p.path) << ", HeaderKind::" << kindName(p.kind) << ", "
                  << p.segments.size() << ", {{";
            for (std::size_t i = 0; i < p.segments.size(); ++i) {
                const PathSegment& s = p.segments[i];
                paths << (i ? ", " : "") << "{" << quoted(s.name) << ", " << s.offset << ", Container::"
                      << containerName(s.container) << ", " << quoted(s.elementType) << ", " << s.elementSize << ", "
                      << s.extent << "}";
            }
            paths << "}}},\n";
            ++nPaths;
        }
        for (const HeldMember& h : it->second.held) {
            held << "    {" << r.id << ", " << cls << ", " << quoted(h.path) << ", " << h.offset << ", " << quoted(h.pointee)
                 << "},\n";
            ++nHeld;
        }
    }
    o << "// Every matrix header member of every bound class, in the class table's order.\n";
    o << "inline constexpr std::array<HeaderPath, " << nPaths << "> kHeaderPaths = {{\n" << paths.str() << "}};\n";
    o << "// Every shared-pointer member a use of its object reaches.\n";
    o << "inline constexpr std::array<HeldMember, " << nHeld << "> kHeldMembers = {{\n" << held.str() << "}};\n";
    o << "// The classes of both tables.\n";
    o << "using Classes = kx::Types<" << types.str() << ">;\n";
    o << "}  // namespace kx::gen\n";
    return o.str();
}

std::string emitPolicy(const kx::Policy& p) {
    if (isDefault(p)) return "";
    std::string out = "    static constexpr kx::Policy kPolicy{";
    bool first = true;
    for (const PolicySetting& s : policySettings()) {
        if (s.same(p, kx::kDefaultPolicy)) continue;
        out += (first ? "." : ", .") + std::string(s.field) + " = " + s.spelled(p);
        first = false;
    }
    return out + "};\n";
}

}  // namespace bindgen
