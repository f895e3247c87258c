#pragma once

class StateMachine;

// Anything that can be addressed by number: it takes an ID from the Database
// when built and is found again by it (messages reach objects this way).
class CObject
{
public:
    CObject();
    virtual ~CObject();

    int GetObjectId() const { return m_iObjectId; }
    StateMachine* GetStateMachine() const { return m_pStateMachine; }
    void SetStateMachine(StateMachine* pMachine) { m_pStateMachine = pMachine; }
    const char* GetName() const { return m_pName; }

    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

protected:
    char* m_pName;
    // 0 for an object built while no Database exists; registered IDs start at 1.
    int m_iObjectId;
    StateMachine* m_pStateMachine;
};
