#pragma once
// Registers the standard controls, menus, actions and dialogs with the
// class registry, so that component streams (form texts) can create them.

void RegisterStandardControlClasses();
