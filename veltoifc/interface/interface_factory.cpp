/*
 * Gives the process one shared factory and makes fresh wide interfaces over the 3.14 engine; the
 * member locateEngine and the free createInterfaceW only forward.
 */
#include "veltoifc/interface/interface_factory.h"

#include "veltoifc/wide/velto_w_uni_314.h"

namespace veltoifc_2_21 {

InterfaceFactory& InterfaceFactory::instance() {
  // Built on the first call; C++ runs this initialization once even when threads call
  // concurrently.
  static InterfaceFactory factory;
  return factory;
}

InterfaceFactory::InterfaceFactory() = default;

InterfaceFactory::~InterfaceFactory() = default;

std::shared_ptr<iVeltoT<wchar_t>> InterfaceFactory::createInterfaceW(bool searchLoadedModules,
                                                                     const char* dllDirectory) {
  // Nothing is cached: every call locates, loads and binds anew.
  std::string path;
  // A 3.13 engine of either build, or no engine at all, yields an empty pointer.
  if (locateEngine(searchLoadedModules, dllDirectory, path) != Engine314) return {};
  return std::make_shared<iVeltoW_uni_314>(path.c_str());
}

EngineKind InterfaceFactory::locateEngine(bool searchLoadedModules, const char* dllDirectory,
                                          std::string& path) {
  // Qualified so that it calls the namespace-level locator instead of recursing into this member.
  return veltoifc_2_21::locateEngine(searchLoadedModules, dllDirectory, path);
}

std::shared_ptr<iVeltoT<wchar_t>> createInterfaceW(bool searchLoadedModules, const char* dllDirectory) {
  return InterfaceFactory::instance().createInterfaceW(searchLoadedModules, dllDirectory);
}

}  // namespace veltoifc_2_21
