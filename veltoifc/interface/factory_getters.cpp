// The factory's getters: one cached implementation per kind of caller string and engine. Kept
// apart from interface_factory.cpp because they build the converting implementations, which a
// build without the character-set converter leaves out.
#include "veltoifc/interface/interface_factory.h"
#include "veltoifc/narrow/velto_a_ccp.h"
#include "veltoifc/narrow/velto_a_utf8.h"
#include "veltoifc/wide/velto_w_uni_313.h"
#include "veltoifc/wide/velto_w_uni_314.h"

namespace veltoifc_2_21 {

template <class C, class For314, class For313asc, class For313uni>
iVeltoT<C>* InterfaceFactory::cached(Cached<C>& field, bool searchLoadedModules, const char* dllDirectory) {
  // Held through the build: a second caller waits for the first one's object instead of building
  // its own and freeing the one already handed out.
  const std::lock_guard lock(field.building);
  if (field.object) return field.object.get();
  std::string path;
  switch (locateEngine(searchLoadedModules, dllDirectory, path)) {
    case Engine314:
      field.object.reset(For314::create(path.c_str()));
      break;
    case Engine313asc:
      field.object.reset(For313asc::create(path.c_str()));
      break;
    case Engine313uni:
      field.object.reset(For313uni::create(path.c_str()));
      break;
    case EngineNotFound:
      break;
  }
  return field.object.get();
}

iVeltoT<char>* InterfaceFactory::getInterfaceA_CCP(bool searchLoadedModules, const char* dllDirectory) {
  return cached<char, iVeltoA_CCP_314, iVeltoA_CCP_313asc, iVeltoA_CCP_313uni>(
      codePageInterface, searchLoadedModules, dllDirectory);
}

iVeltoT<char>* InterfaceFactory::getInterfaceA_UTF8(bool searchLoadedModules, const char* dllDirectory) {
  return cached<char, iVeltoA_UTF8_314, iVeltoA_UTF8_313asc, iVeltoA_UTF8_313uni>(
      utf8Interface, searchLoadedModules, dllDirectory);
}

iVeltoT<wchar_t>* InterfaceFactory::getInterfaceW_uni(bool searchLoadedModules, const char* dllDirectory) {
  return cached<wchar_t, iVeltoW_uni_314, iVeltoW_uni_313asc, iVeltoW_uni_313uni>(
      wideInterface, searchLoadedModules, dllDirectory);
}

iVeltoT<char>* getInterfaceA_CCP(bool searchLoadedModules, const char* dllDirectory) {
  return InterfaceFactory::instance().getInterfaceA_CCP(searchLoadedModules, dllDirectory);
}

iVeltoT<char>* getInterfaceA_UTF8(bool searchLoadedModules, const char* dllDirectory) {
  return InterfaceFactory::instance().getInterfaceA_UTF8(searchLoadedModules, dllDirectory);
}

iVeltoT<wchar_t>* getInterfaceW_uni(bool searchLoadedModules, const char* dllDirectory) {
  return InterfaceFactory::instance().getInterfaceW_uni(searchLoadedModules, dllDirectory);
}

}  // namespace veltoifc_2_21
