#pragma once
// Pair preparation (CollisionManager::prepareContacts) asks the second body
// of a pair whether it rests, through HardBody::computeEnergy, which also
// stores the energy's linear and angular parts in the body. While a
// HeldEnergyStores lives on a thread, preparation on that thread reads the
// same value with HardBody::kineticEnergy and stores nothing, so that threads
// may prepare pairs with the same second body at once; whoever holds the
// stores makes them afterwards, on one thread (the values depend only on the
// body's motion, which such a loop leaves alone).
class HeldEnergyStores {
public:
    HeldEnergyStores();
    HeldEnergyStores(const HeldEnergyStores&) = delete;
    HeldEnergyStores& operator=(const HeldEnergyStores&) = delete;
    ~HeldEnergyStores();

    // Whether the stores are held on the calling thread.
    static bool held();

private:
    bool before;
};
