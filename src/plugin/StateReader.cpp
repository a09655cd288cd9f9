#include "StateReader.h"

#include "Parameters.h"

#include <pugixml.hpp>
#include <utf8cpp/utf8.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace flyvane
{
namespace
{
// What AudioProcessor::copyXmlToBinary writes before the text: "VC2!", then the text's length.
constexpr juce::uint32 stateMagic = 0x21324356;
constexpr std::size_t headerSize = 8;

// Our states are two levels deep. The tree conversions after reading, and the framework's XML
// writer at the next save, recurse once per level, so deeper documents are refused.
constexpr int maxStateDepth = 64;

// An exponent of more digits than this is far outside any float.
constexpr std::size_t maxExponentDigits = 4;

const juce::Identifier idKey("id"), valueKey("value");

// The text of a block as the framework's getXmlFromBinary frames it: the length field is cut to the
// bytes present, and the text ends at a zero byte. Empty when the block is too short, has another
// magic number, or a length of zero or less.
std::string_view stateText(const void* data, std::size_t sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= headerSize || juce::ByteOrder::littleEndianInt(data) != stateMagic)
        return {};

    const auto length = static_cast<juce::int32>(juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(data, 4)));

    if (length <= 0)
        return {};

    const std::string_view text(static_cast<const char*>(data) + headerSize,
                                std::min(sizeInBytes - headerSize, static_cast<std::size_t>(length)));
    return text.substr(0, text.find('\0'));
}

// The framework's strings take UTF-8 on trust and step over as many bytes as a lead byte announces,
// so every byte that is not part of a well-formed sequence becomes U+FFFD before anything is read.
std::string wellFormedUtf8(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(result));
    return result;
}

// How many digits the exponent of a decimal number has, leading zeros aside.
std::size_t exponentDigits(std::string_view number)
{
    const auto e = number.find_first_of("eE");

    if (e == std::string_view::npos)
        return 0;

    const auto exponent = number.substr(e + 1);
    return exponent.size() - std::min(exponent.find_first_not_of("+-0"), exponent.size());
}

// The number that a stored value starts with, read as the framework reads it (white space and a
// sign first, anything after the number ignored), when it is a finite float. The framework would
// hand a parameter NaN for "nan", an infinity for "inf" or "1e39" and 0 for "" or "abc"; such a
// value counts as missing instead, and so does one whose exponent is beyond any float's reach.
std::optional<double> finiteNumber(std::string_view text)
{
    text.remove_prefix(std::min(text.find_first_not_of(" \t\n\v\f\r"), text.size()));

    // from_chars takes a '-' but no '+'.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+')
        text.remove_prefix(1);

    auto number = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    const std::string_view digits(text.data(), static_cast<std::size_t>(end - text.data()));

    if (error == std::errc::invalid_argument || exponentDigits(digits) > maxExponentDigits)
        return std::nullopt;

    // Too small or too large for a double: the framework reads 0 or an infinity.
    if (error == std::errc::result_out_of_range)
        number = juce::String(digits.data(), digits.size()).getDoubleValue();

    if (!std::isfinite(number) || std::abs(number) > static_cast<double>(std::numeric_limits<float>::max()))
        return std::nullopt;

    return number;
}

juce::String stringOf(std::string_view utf8)
{
    return juce::String::fromUTF8(utf8.data(), static_cast<int>(utf8.size()));
}

bool isParameterID(const juce::String& id)
{
    const auto& ids = parameterIDs();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// An element's tree without its children, as ValueTree::fromXml makes it; invalid when a value holds
// a malformed reference.
juce::ValueTree treeOf(const pugi::xml_node& element, bool namesParameter)
{
    juce::ValueTree tree { juce::Identifier(stringOf(element.name())) };

    for (const auto& attribute : element.attributes())
    {
        const std::string_view text = attribute.value();
        const juce::Identifier name(stringOf(attribute.name()));

        // Of a repeated attribute the first counts, as the framework reads the first; of a
        // parameter's values, the first that is a finite number.
        if (tree.hasProperty(name))
            continue;

        if (namesParameter && name == valueKey)
        {
            if (const auto number = finiteNumber(text))
                tree.setProperty(name, *number, nullptr);
        }
        else
        {
            tree.setProperty(name, stringOf(text), nullptr);
        }
    }

    return tree;
}

// Adds the elements under the root to the state's tree, and refuses what pugixml lets through but a
// state must not hold. pugixml walks the document without recursing.
class TreeBuilder : public pugi::xml_tree_walker
{
public:
    explicit TreeBuilder(SavedState& stateToFill) : state(stateToFill), trees { state.tree } {}

    bool for_each(pugi::xml_node& node) override
    {
        if (node.type() == pugi::node_element)
            return addElement(node);

        // Text has no place in a value tree, and no build ever wrote any: an '&' that pugixml
        // kept as text, or markup hidden in it, makes the document no state.
        if (node.type() == pugi::node_pcdata)
            return false;

        // What else the options let through are processing instructions: no state has one inside
        // the root, and earlier builds refused them.
        return false;
    }

private:
    bool addElement(const pugi::xml_node& element)
    {
        // The walker counts the root's children as depth 0; the root is the first level.
        const auto level = depth() + 2;

        if (level > maxStateDepth)
            return false;

        // The parameter tree takes its parameters from the root's children alone.
        const auto idText = stringOf(element.attribute("id").value());
        const auto namesParameter = level == 2 && isParameterID(idText);
        const auto tree = treeOf(element, namesParameter);

        if (!tree.isValid())
            return false;

        if (namesParameter)
            state.values[idText] =
                tree.hasProperty(valueKey) ? std::optional<double>(static_cast<double>(tree[valueKey])) : std::nullopt;

        trees.resize(static_cast<std::size_t>(level - 1));
        trees.back().appendChild(tree, nullptr);
        trees.push_back(tree);
        return true;
    }

    SavedState& state;

    // The tree of each level down to the element added last, the root's first.
    std::vector<juce::ValueTree> trees;
};

// Whether the document's root element is one a state can have: complete, of the tree's type, with
// no document type before it.
bool isStateRoot(const pugi::xml_document& document, const pugi::xml_parse_result& parsed, const pugi::xml_node& root)
{
    if (!root || !stringOf(root.name()).equalsIgnoreCase(stateType))
        return false;

    // A parse error after the root leaves it complete, with a node after it; what follows the root
    // is ignored, as the framework ignores it.
    if (!parsed && !root.next_sibling())
        return false;

    // A document type could only declare entities, which a state has no use for.
    for (auto node = document.first_child(); node != root; node = node.next_sibling())
        if (node.type() == pugi::node_doctype)
            return false;

    return true;
}
} // namespace

std::optional<SavedState> readState(const void* data, std::size_t sizeInBytes)
{
    return readStateText(stateText(data, sizeInBytes));
}

std::optional<SavedState> readStateText(std::string_view utf8)
{
    auto text = wellFormedUtf8(utf8.substr(0, utf8.find('\0')));

    // pugixml decodes XML's five entities and character references, and expands nothing else.
    // Processing instructions and document types become nodes, so that they can be refused; with
    // declarations read, one inside the root is an error.
    pugi::xml_document document;
    const auto parsed = document.load_buffer_inplace(
        text.data(), text.size(), pugi::parse_escapes | pugi::parse_pi | pugi::parse_declaration | pugi::parse_doctype,
        pugi::encoding_utf8);
    auto root = document.document_element();

    if (!isStateRoot(document, parsed, root))
        return std::nullopt;

    SavedState state;
    state.tree = treeOf(root, false);

    if (!state.tree.isValid())
        return std::nullopt;

    TreeBuilder builder(state);

    if (!root.traverse(builder))
        return std::nullopt;

    return state;
}
} // namespace flyvane
