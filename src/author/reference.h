// The authors' reference, made from the tables the program works from: the bracket commands
// (scroll/script_commands.h) and the fields of the show image (author/fields.h). The same text
// is printed by `marquee help script|fields`, kept in docs/ as Markdown and in the manual page
// marquee-show(5); a test holds those files to what this gives.
#pragma once

#include <string>

namespace marquee {

enum class DocFormat { text, markdown, man };

std::string scriptReference(DocFormat format);
std::string fieldsReference(DocFormat format);
// marquee-show(5): both references in one manual page.
std::string showManualPage();

}  // namespace marquee
