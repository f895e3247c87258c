#pragma once

// One installed implementation of an interface, or its do-nothing one while
// none is installed: callers never test for null. The application installs
// its implementations when it is constructed and removes them when it is
// destroyed; tests install recorders the same way, with SeamInstall.
template <class Interface, class None>
class Seam
{
public:
    typedef Interface InterfaceType;

    static Interface& Get() { return s_pInstalled != nullptr ? *s_pInstalled : s_None; }
    // Null puts the do-nothing implementation back.
    static void Install(Interface* pImplementation) { s_pInstalled = pImplementation; }
    static Interface* Installed() { return s_pInstalled; }

private:
    static inline Interface* s_pInstalled = nullptr;
    static inline None s_None;
};

// Installs for its own lifetime and puts back what was there before.
template <class S>
class SeamInstall
{
public:
    typedef typename S::InterfaceType Interface;

    explicit SeamInstall(Interface* pImplementation) : m_pPrevious(S::Installed()) { S::Install(pImplementation); }
    ~SeamInstall() { S::Install(m_pPrevious); }

    SeamInstall(const SeamInstall&) = delete;
    SeamInstall& operator=(const SeamInstall&) = delete;

private:
    Interface* m_pPrevious;
};
