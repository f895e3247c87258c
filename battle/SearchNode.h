#pragma once

#include <cstddef>

// One cell of a tile list. Searches link separately allocated nodes through
// m_pNext (the caller frees what it is given); the lists handed to the battle
// are arrays of nodes in which only the column and the row mean anything.
struct SearchNode
{
    SearchNode() : SearchNode(0, 0) {}
    SearchNode(int iColumn, int iRow)
        : m_fG(-1.0f), m_fH(-1.0f), m_fF(-1.0f), m_pNext(NULL), m_pParent(NULL), m_iColumn(iColumn), m_iRow(iRow)
    {}

    SearchNode* GetNext() const { return m_pNext; }

    float m_fG; // steps from the start
    float m_fH; // straight-line distance to the goal cell
    float m_fF; // g + h
    SearchNode* m_pNext;
    SearchNode* m_pParent; // the node it was reached from
    int m_iColumn;
    int m_iRow;
};
