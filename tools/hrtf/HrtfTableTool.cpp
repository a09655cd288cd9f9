// Build-time tool: reads a SOFA HRTF set and writes it as the C++ table the plug-in embeds, so
// that the plug-in reads no file at run time.
//   flyvane-hrtf-table <set.sofa> <out.cpp>

#include "hrtf/SofaReader.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
void writeFloats(std::ofstream& out, const float* values, std::size_t count)
{
    char text[32];

    for (std::size_t i = 0; i < count; ++i)
    {
        std::snprintf(text, sizeof(text), "%.8e", static_cast<double>(values[i]));
        out << text << 'f' << (i % 8 == 7 ? ",\n" : ", ");
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: flyvane-hrtf-table <set.sofa> <out.cpp>\n");
        return 2;
    }

    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    if (!in.good() && !in.eof())
    {
        std::fprintf(stderr, "flyvane-hrtf-table: cannot read %s\n", argv[1]);
        return 1;
    }

    std::string message;
    const auto table = flyvane::SofaReader::read(bytes.data(), bytes.size(), message);

    if (!table)
    {
        std::fprintf(stderr, "flyvane-hrtf-table: %s: %s\n", argv[1], message.c_str());
        return 1;
    }

    std::vector<float> directions;

    for (const auto& m : table->measurements)
        directions.insert(directions.end(), { m.azimuth, m.elevation, m.itdSeconds });

    std::ofstream out(argv[2], std::ios::trunc);
    out << "// Made by flyvane-hrtf-table from " << argv[1] << "; do not edit.\n"
        << "#include \"hrtf/EmbeddedHrtf.h\"\n\nnamespace flyvane::embedded_hrtf\n{\n"
        << "const double sampleRate = " << table->sampleRate << ";\n"
        << "const int taps = " << table->taps << ";\n"
        << "const int count = " << table->size() << ";\n"
        << "const float directions[] = {\n";
    writeFloats(out, directions.data(), directions.size());
    out << "};\nconst float filters[] = {\n";
    writeFloats(out, table->filters.data(), table->filters.size());
    out << "};\n} // namespace flyvane::embedded_hrtf\n";
    out.close();

    if (!out)
    {
        std::fprintf(stderr, "flyvane-hrtf-table: cannot write %s\n", argv[2]);
        return 1;
    }

    return 0;
}
