// Helpers the IM stores share: the room test, file paths and data-tree text.
#pragma once

#include <Bedrock/OMDataTree.h>
#include <Ledgerbank/IData_IM.h>

#include <cstdint>
#include <initializer_list>
#include <string>

namespace ledgerbank::im {

constexpr std::uint64_t kRoomIdFirst = 100000000;
constexpr std::uint64_t kRoomIdLast = 200000000;

// SDK mode: a room the room store knows; otherwise the fixed room range.
bool IsRoomForMode(std::uint64_t id);

// The user folder joined with `name`; empty while no user is logged in.
std::u16string UserFile(const char16_t* name);

// The server time cut to 32 bits, as the lists store it.
std::uint32_t ServerTime32();

std::string TreeStrA(const OMDataTree& tree, int id);
std::u16string TreeStrW(const OMDataTree& tree, int id);
std::uint32_t TreeU32(const OMDataTree& tree, int id, std::uint32_t def = 0);
std::uint64_t TreeU64(const OMDataTree& tree, int id, std::uint64_t def = 0);
std::int32_t TreeI8(const OMDataTree& tree, int id, std::int32_t def);
bool TreeBool(const OMDataTree& tree, int id, bool def);

// Whether the current node holds any value under one of `ids` (of any
// type). Readers stop at the first numbered node that holds none: a count
// beyond the nodes saved would otherwise make empty nodes without end.
bool TreeHasAny(const OMDataTree& tree, std::initializer_list<int> ids);
// A count read from a file, cut to what `length` bytes can hold.
std::int32_t TreeCount(std::int32_t count, int length);

// Size of the image for `tree` (its saved length plus the 12-byte header),
// 0 when the tree cannot be saved.
int ImageSize(const OMDataTree& tree);
// Header and tree into `buffer` of `length` bytes (ImageSize of the tree).
bool WriteImage(const OMDataTree& tree, char* buffer, int length, std::uint32_t kind,
                std::uint64_t saveTime);
// Reads the tree after the header; false when the header's kind is not
// `kind` or the tree does not read.
bool ReadImage(OMDataTree& tree, const char* data, int length, std::uint32_t kind);

}  // namespace ledgerbank::im
