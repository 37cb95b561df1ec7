// Handlers of this subsystem bound in this part of the tree.
#pragma once

#include <cstdint>

#include "engine/node.h"

// ---- Quilmar ----------------------------------------------------------------------------------------
uint32_t handle_AdvancedMode(toka_node *property, char buffer[256], uint32_t op);
// The signature has one place for a value, the 256-byte buffer, so it has to serve both
// directions; op tells the handler which one is wanted.
uint32_t handle_ControllerStatus(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_qm_controller_properties(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_qm_controller_additional_properties(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_qm_temperature(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_PCIExpressLinkSpeed(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_PCIExpressBusWidth(toka_node *property, char buffer[256], uint32_t op);
uint32_t handle_FFVName(toka_node *property, char buffer[256], uint32_t op);
// An action has no op: it gets its group, its action node and room for six parameter texts of 256
// bytes.
uint32_t do_ResetFactoryDefaults(toka_node *group, toka_node *action, char params[6][256]);
