#pragma once

#include <string>
#include <utility>
#include <vector>

// What the command prints its results as, read once from --format.
enum class OutputFormat { Text, Csv, Json, Jsonl };

// The names --format takes, in the order its help lists them.
inline const std::vector<std::pair<std::string, OutputFormat>> kOutputFormatNames = {
    {"text", OutputFormat::Text},
    {"csv", OutputFormat::Csv},
    {"json", OutputFormat::Json},
    {"jsonl", OutputFormat::Jsonl}};

// A JSON array, or one JSON object a line.
constexpr bool IsJson(OutputFormat format) {
    return format == OutputFormat::Json || format == OutputFormat::Jsonl;
}
