// Turns the located engine into an interface object.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "veltoifc/interface/engine_locator.h"
#include "veltoifc/interface/factory_manage.h"
#include "veltoifc/interface/velto_interface.h"

namespace veltoifc_2_21 {

class InterfaceFactory {
 public:
  // The process's factory, made on first use and destroyed with the other statics.
  static InterfaceFactory& instance();

  // A factory of one's own (tests): it owns the objects its getters make and releases them when
  // it is destroyed.
  InterfaceFactory();
  ~InterfaceFactory();

  InterfaceFactory(const InterfaceFactory&) = delete;
  InterfaceFactory& operator=(const InterfaceFactory&) = delete;

  // A new wide interface over a 3.14 engine on every call; empty for any other kind or none.
  // Constructor failures pass to the caller.
  std::shared_ptr<iVeltoT<wchar_t>> createInterfaceW(bool searchLoadedModules, const char* dllDirectory);

  // One cached interface per kind of caller string: strings in the process's character set, in
  // UTF-8, and wide. The first call that finds an engine builds the implementation for its kind and
  // keeps it; later calls return it and ignore their arguments. Null, with nothing kept, when no
  // engine is found (the next call locates again). A constructor's exception passes to the caller
  // and nothing is kept. The factory owns the objects: callers never delete them. Safe from any
  // number of threads: each getter's calls take turns, so a first call racing another builds one
  // object and both callers get it.
  iVeltoT<char>* getInterfaceA_CCP(bool searchLoadedModules, const char* dllDirectory);
  iVeltoT<char>* getInterfaceA_UTF8(bool searchLoadedModules, const char* dllDirectory);
  iVeltoT<wchar_t>* getInterfaceW_uni(bool searchLoadedModules, const char* dllDirectory);

  EngineKind locateEngine(bool searchLoadedModules, const char* dllDirectory, std::string& path);

 private:
  // Ends an object through its iFactoryManage base.
  struct Release {
    template <class C>
    void operator()(iVeltoT<C>* object) const noexcept {
      // Every implementation has both bases; release() frees the whole object.
      if (auto* managed = dynamic_cast<iFactoryManage*>(object)) managed->release();
    }
  };
  template <class C>
  using Owned = std::unique_ptr<iVeltoT<C>, Release>;

  // One getter's object and the lock its calls take turns under.
  template <class C>
  struct Cached {
    std::mutex building;
    Owned<C> object;
  };

  // The implementation of each engine kind for one kind of caller string.
  template <class C, class For314, class For313asc, class For313uni>
  iVeltoT<C>* cached(Cached<C>& field, bool searchLoadedModules, const char* dllDirectory);

  Cached<char> codePageInterface;
  Cached<char> utf8Interface;
  Cached<wchar_t> wideInterface;
};

std::shared_ptr<iVeltoT<wchar_t>> createInterfaceW(bool searchLoadedModules, const char* dllDirectory);

// The getters of InterfaceFactory::instance(); the pointers stay the factory's.
iVeltoT<char>* getInterfaceA_CCP(bool searchLoadedModules, const char* dllDirectory);
iVeltoT<char>* getInterfaceA_UTF8(bool searchLoadedModules, const char* dllDirectory);
iVeltoT<wchar_t>* getInterfaceW_uni(bool searchLoadedModules, const char* dllDirectory);

}  // namespace veltoifc_2_21
