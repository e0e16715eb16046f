#pragma once

class CLinkManager;
class LinkListFile;

// The list file's entries moved in and out of the registry. These live in a
// target of their own, so only the window and the command, which own a
// registry, link the engine along with the list file.

// Adds one entry to the registry per entry of the file, in file order.
// False, adding none, when the document has no root.
bool ReadEntries(const LinkListFile& file, CLinkManager& manager);
// Replaces the entries inside the document by the registry's entries.
void WriteEntries(LinkListFile& file, const CLinkManager& manager);
