// The twelve login texts of an owner (the logical HBA, a SendTargets portal or a target) and where each
// stands: in the owner's login-options group or its Authentication group, and in which field of each
// persisted file.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "engine/node.h"
#include "iscsi/file_store.h"

namespace toka::iscsi {

constexpr size_t kLoginTextCount = 12;

struct LoginText {
    const char *name;
    bool in_authentication;
    int field[3];  // 1-based field in savetgt.txt, savestp.txt, intr_logopts.txt
};

inline constexpr LoginText kLoginTexts[kLoginTextCount] = {
    {"InitialR2T", false, {9, 7, 4}},
    {"ImmediateData", false, {10, 8, 5}},
    {"HeaderDigest", false, {11, 9, 6}},
    {"DataDigest", false, {12, 10, 7}},
    {"AuthenticationMethod", true, {13, 11, 8}},
    {"InitiatorCHAPName", true, {14, 12, 9}},
    {"InitiatorSecret", true, {15, 13, 10}},
    {"TargetCHAPName", true, {16, 14, 11}},
    {"TargetSecret", true, {17, 15, 12}},
    {"CHAPParam", true, {19, 16, 13}},
    {"HeaderParam", false, {20, 17, 14}},
    {"DataParam", false, {21, 18, 15}},
};

using LoginTextValues = std::array<std::string, kLoginTextCount>;

// The index of a text by its name (without regard to case); kLoginTextCount for none.
size_t login_text_index(const char *name);
// The 0-based field of text i in the file.
inline size_t login_text_field(files::File file, size_t i) {
    return static_cast<size_t>(kLoginTexts[i].field[static_cast<int>(file)] - 1);
}

// The owner's login-options group's Authentication child; NULL when it has none.
toka_node *authentication_group(toka_node *options);
// Reads every text through its handler: false at the first failure.
bool read_login_texts(toka_node *options, LoginTextValues &values);
// Stores every text as a cached value; the three levels empty stand for "Prohibited" when asked.
bool store_login_texts(toka_node *options, const LoginTextValues &values, bool empty_level_is_prohibited);
// The texts of a record of the file; fields the line lacks stay empty.
LoginTextValues login_texts_of(files::File file, const files::Fields &fields);

}  // namespace toka::iscsi
